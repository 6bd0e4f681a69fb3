#include "ui/settings/settings_screen.h"

#include "app/interactor.h"
#include "app/main_window.h"
#include "app/tillwise_app.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "theme/theme.h"
#include "store/data_file_maintenance.h"
#include "util/clock.h"
#include "util/numbers.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <limits>
#include <stdexcept>

namespace tillwise {
namespace {

// Untranslated on purpose: the same labels in every language.
const QString kDatabaseFileTypes = QStringLiteral("Database files (*.db);;All files (*.*)");

// Marks a combo entry that only shows a stored value outside the list (a
// language code the program does not know, say); the next load removes it.
constexpr int kOffListRole = Qt::UserRole + 1;

// Card geometry: padding inside a card, the gap below each card, the padding
// around a row's entry and around its Save button.
constexpr int kCardPadding = 15;
constexpr int kCardGap = 10;
constexpr int kItemPadding = 5;
constexpr int kEntryPadding = 5;
constexpr int kSavePadding = 10;

// A font of the widget's own that the window's style sheet must not override.
void set_own_font(QWidget* widget, int point_size, bool bold, const QString& colour = QString())
{
    QString sheet = QStringLiteral("font-family: \"Arial\"; font-size: %1pt; font-weight: %2;")
                        .arg(point_size)
                        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
    if (!colour.isEmpty()) {
        sheet += QStringLiteral(" color: %1;").arg(colour);
    }
    widget->setStyleSheet(sheet);
}

void set_width_in_characters(QLineEdit* entry, int characters)
{
    const QFontMetrics metrics(entry->font());
    entry->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * characters + 2 * kEntryPadding + 8);
}

QComboBox* make_choice(QWidget* parent, int characters)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(characters);
    return combo;
}

void show_choice(QComboBox* combo, const QString& text)
{
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemData(i, kOffListRole).toBool()) {
            combo->removeItem(i);
        }
    }
    int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
        combo->setItemData(index, true, kOffListRole);
    }
    combo->setCurrentIndex(index);
}

// "English (en)" -> "en": what follows the last "(", without closing brackets.
QString code_in_brackets(const QString& choice)
{
    const qsizetype open = choice.lastIndexOf(QLatin1Char('('));
    QString code = open < 0 ? choice : choice.mid(open + 1);
    while (code.endsWith(QLatin1Char(')'))) {
        code.chop(1);
    }
    return code;
}

QString language_choice_text(const QString& code)
{
    QString name = QStringLiteral("Srpski");
    for (const auto& language : LANGUAGES) {
        if (code == QLatin1String(language.code)) {
            name = QString::fromUtf8(language.native_name);
        }
    }
    return name + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString currency_choice_text(const QString& code, const QString& language)
{
    return CurrencyManager::get_localized_name(code, language) + QStringLiteral(" (") + code + QLatin1Char(')');
}

QGroupBox* make_card(const QString& title)
{
    auto* card = new QGroupBox(title);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(2 * kItemPadding);
    return card;
}

QVBoxLayout* card_layout(QGroupBox* card)
{
    return static_cast<QVBoxLayout*>(card->layout());
}

QLabel* add_label(QGroupBox* card, const QString& text)
{
    auto* label = new QLabel(text, card);
    card_layout(card)->addWidget(label, 0, Qt::AlignLeft);
    return label;
}

QHBoxLayout* add_row(QGroupBox* card)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    card_layout(card)->addLayout(row);
    return row;
}

// Entry or list, then its Save button, from the left.
void fill_row(QHBoxLayout* row, QWidget* field, QPushButton* save, QWidget* between = nullptr)
{
    row->addSpacing(kEntryPadding);
    row->addWidget(field);
    row->addSpacing(kEntryPadding);
    if (between != nullptr) {
        row->addSpacing(kItemPadding);
        row->addWidget(between);
        row->addSpacing(kItemPadding);
    }
    row->addSpacing(kSavePadding);
    row->addWidget(save);
    row->addStretch(1);
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization)
    : ScreenBase(parent, top_bar, db, localization)
{
    create_top_bar();
    create_body();
    own_widgets(w_.body, w_.bar);
    load_settings();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::refresh()
{
    ensure_alive();
    load_settings();
}

QString SettingsScreen::restart_note_text() const
{
    QString note = t(QStringLiteral("note_restart_required"),
                     QStringLiteral("Napomena: {0} će biti primenjeno nakon restarta aplikacije."));
    return note.replace(QStringLiteral("{0}"), t(QStringLiteral("language"), QStringLiteral("Jezik")));
}

QString SettingsScreen::light_text() const
{
    return t(QStringLiteral("light"), QStringLiteral("Svetla"));
}

QString SettingsScreen::dark_text() const
{
    return t(QStringLiteral("dark"), QStringLiteral("Tamna"));
}

void SettingsScreen::create_top_bar()
{
    auto* bar = new QWidget(top_bar_area());
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(kItemPadding, 0, kItemPadding, 0);
    auto* title = new QLabel(t(QStringLiteral("settings"), QStringLiteral("Podešavanja")), bar);
    set_own_font(title, 12, true);
    layout->addWidget(title);
    layout->addStretch(1);
    place_in_area(top_bar_area(), bar);
    w_.bar = bar;
    w_.title = title;
}

void SettingsScreen::create_body()
{
    auto* scroll = new QScrollArea(parent_area());
    scroll->setFrameShape(QFrame::NoFrame);
    // The cards keep their natural width; the body scrolls vertically.
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* inner = new QWidget;
    auto* columns = new QHBoxLayout(inner);
    columns->setContentsMargins(10, 10, 10, 10);
    columns->setSpacing(0);
    // The inner frame always takes its natural size, so the scrolled range
    // follows it whenever a card grows or shrinks.
    columns->setSizeConstraint(QLayout::SetFixedSize);

    auto* left = new QWidget(inner);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 5, 0);
    left_layout->setSpacing(0);
    auto* right = new QWidget(inner);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(5, 0, 0, 0);
    right_layout->setSpacing(0);
    columns->addWidget(left, 1);
    columns->addWidget(right, 1);
    w_.left_column = left;
    w_.right_column = right;

    left_layout->addWidget(create_language_card());
    left_layout->addSpacing(kCardGap);
    left_layout->addWidget(create_currency_card());
    left_layout->addSpacing(kCardGap);
    left_layout->addWidget(create_status_rules_card());
    left_layout->addSpacing(kCardGap);
    left_layout->addStretch(1);

    right_layout->addWidget(create_balance_card());
    right_layout->addSpacing(kCardGap);
    right_layout->addWidget(create_theme_card());
    right_layout->addSpacing(kCardGap);
    right_layout->addWidget(create_backup_card());
    right_layout->addSpacing(kCardGap);
    right_layout->addWidget(create_danger_card());
    right_layout->addStretch(1);

    scroll->setWidget(inner);
    place_in_area(parent_area(), scroll);
    w_.scroll = scroll;
    w_.body = scroll;
}

QGroupBox* SettingsScreen::create_language_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("language"), QStringLiteral("Jezik")));
    QLabel* caption =
        add_label(card, t(QStringLiteral("select_language"), QStringLiteral("Izaberi jezik")) + QLatin1Char(':'));
    QComboBox* combo = make_choice(card, 20);
    for (const auto& language : LANGUAGES) {
        combo->addItem(language_choice_text(QLatin1String(language.code)));
    }
    caption->setBuddy(combo);
    auto* save = new QPushButton(t(QStringLiteral("save"), QStringLiteral("Sačuvaj")), card);
    fill_row(add_row(card), combo, save);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_language(); });

    auto* note = new QLabel(restart_note_text(), card);
    set_own_font(note, 8, false, QStringLiteral("#6B7280"));
    card_layout(card)->addWidget(note, 0, Qt::AlignLeft);

    w_.language_combo = combo;
    w_.save_language_button = save;
    w_.restart_note = note;
    return card;
}

QGroupBox* SettingsScreen::create_currency_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("currency"), QStringLiteral("Valuta")));
    QLabel* caption = add_label(card, t(QStringLiteral("default_currency"), QStringLiteral("Podrazumevana valuta")) +
                                          QLatin1Char(':'));
    QComboBox* combo = make_choice(card, 25);
    const QString language = localization().get_language();
    for (const auto& currency : CurrencyManager::CURRENCIES) {
        combo->addItem(currency_choice_text(QLatin1String(currency.code), language));
    }
    caption->setBuddy(combo);
    auto* save = new QPushButton(t(QStringLiteral("save"), QStringLiteral("Sačuvaj")), card);
    fill_row(add_row(card), combo, save);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_currency(); });

    w_.currency_combo = combo;
    w_.save_currency_button = save;
    return card;
}

QGroupBox* SettingsScreen::create_status_rules_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("status_rules"), QStringLiteral("Pravila statusa")));
    QLabel* rule =
        add_label(card, t(QStringLiteral("overdue_rule"), QStringLiteral("Kasni ako je datum < danas i nije plaćeno")));
    set_own_font(rule, 9, false);
    QLabel* caption = add_label(
        card, t(QStringLiteral("soon_days"), QStringLiteral("Uskoro = dospeće u naredna X dana")) + QLatin1Char(':'));

    auto* entry = new QLineEdit(card);
    set_width_in_characters(entry, 10);
    caption->setBuddy(entry);
    auto* days = new QLabel(t(QStringLiteral("days"), QStringLiteral("dana")), card);
    auto* save = new QPushButton(t(QStringLiteral("save"), QStringLiteral("Sačuvaj")), card);
    fill_row(add_row(card), entry, save, days);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_soon_days(); });

    w_.soon_days_entry = entry;
    w_.save_soon_days_button = save;
    return card;
}

QGroupBox* SettingsScreen::create_balance_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("start_balance"), QStringLiteral("Stanje danas (Start balance)")));
    QLabel* caption = add_label(
        card, t(QStringLiteral("enter_current_balance"), QStringLiteral("Unesi trenutno stanje")) + QLatin1Char(':'));
    auto* entry = new QLineEdit(card);
    set_width_in_characters(entry, 20);
    caption->setBuddy(entry);
    auto* currency = new QLabel(card); // the code; load_settings fills it in
    auto* save = new QPushButton(t(QStringLiteral("save"), QStringLiteral("Sačuvaj")), card);
    fill_row(add_row(card), entry, save, currency);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_balance(); });

    QLabel* date_caption = add_label(
        card, t(QStringLiteral("tracking_start_date"), QStringLiteral("Datum početka praćenja")) + QLatin1Char(':'));
    auto* date_entry = new QLineEdit(card);
    set_width_in_characters(date_entry, 20);
    // Nothing stores what is typed here; only a reset changes the date.
    date_entry->setReadOnly(true);
    date_caption->setBuddy(date_entry);
    card_layout(card)->addWidget(date_entry, 0, Qt::AlignLeft);
    auto* reset = new QPushButton(t(QStringLiteral("reset_balance"), QStringLiteral("Reset početno stanje")), card);
    card_layout(card)->addWidget(reset, 0, Qt::AlignLeft);
    QObject::connect(reset, &QPushButton::clicked, card, [this] { reset_balance(); });

    w_.balance_entry = entry;
    w_.balance_currency_label = currency;
    w_.save_balance_button = save;
    w_.tracking_start_date_entry = date_entry;
    w_.reset_balance_button = reset;
    return card;
}

QGroupBox* SettingsScreen::create_theme_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("theme"), QStringLiteral("Izgled (Tema)")));
    QLabel* caption =
        add_label(card, t(QStringLiteral("app_theme"), QStringLiteral("Tema aplikacije")) + QLatin1Char(':'));
    QComboBox* combo = make_choice(card, 15);
    combo->addItem(light_text());
    combo->addItem(dark_text());
    caption->setBuddy(combo);
    auto* save = new QPushButton(t(QStringLiteral("save"), QStringLiteral("Sačuvaj")), card);
    fill_row(add_row(card), combo, save);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_theme(); });

    w_.theme_combo = combo;
    w_.save_theme_button = save;
    return card;
}

QGroupBox* SettingsScreen::create_backup_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("backup"), QStringLiteral("Backup / Restore")));
    auto* export_button = new QPushButton(t(QStringLiteral("export_database"), QStringLiteral("Export baze")), card);
    auto* import_button = new QPushButton(t(QStringLiteral("import_database"), QStringLiteral("Import baze")), card);
    QHBoxLayout* row = add_row(card);
    row->addSpacing(kItemPadding);
    row->addWidget(export_button);
    row->addSpacing(2 * kItemPadding);
    row->addWidget(import_button);
    row->addStretch(1);
    QObject::connect(export_button, &QPushButton::clicked, card, [this] { export_database(); });
    QObject::connect(import_button, &QPushButton::clicked, card, [this] { import_database(); });

    w_.export_button = export_button;
    w_.import_button = import_button;
    return card;
}

QGroupBox* SettingsScreen::create_danger_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("reset_all_data_title"), QStringLiteral("Obriši sve podatke")));
    auto* warning = new QLabel(t(QStringLiteral("reset_all_data_warning"),
                                 QStringLiteral("Ovo će obrisati sve transakcije, partnere, kategorije i stanje. "
                                                "Operacija se ne može poništiti.")),
                               card);
    set_own_font(warning, 8, false, QStringLiteral("#B91C1C"));
    warning->setWordWrap(true);
    warning->setMaximumWidth(380);
    warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card_layout(card)->addWidget(warning, 0, Qt::AlignLeft);
    auto* button = new QPushButton(t(QStringLiteral("reset_all_data"), QStringLiteral("Obriši sve podatke")), card);
    card_layout(card)->addWidget(button, 0, Qt::AlignLeft);
    QObject::connect(button, &QPushButton::clicked, card, [this] { clear_all_data(); });

    w_.reset_all_data_warning = warning;
    w_.reset_all_data_button = button;
    return card;
}

void SettingsScreen::load_settings()
{
    w_.balance_entry->setText(numbers::shortest_text(db().get_current_balance()));
    w_.tracking_start_date_entry->setText(db().get_setting(QStringLiteral("tracking_start_date"), clock::today_text()));
    w_.soon_days_entry->setText(db().get_setting(QStringLiteral("soon_days"), QStringLiteral("3")));

    const bool light = db().get_setting(QStringLiteral("ui_theme"), QStringLiteral("light")) == QLatin1String("light");
    show_choice(w_.theme_combo, light ? light_text() : dark_text());

    show_choice(w_.language_combo,
                language_choice_text(db().get_setting(QStringLiteral("language"), QStringLiteral("sr"))));

    const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    show_choice(w_.currency_combo, currency_choice_text(currency, localization().get_language()));
    w_.balance_currency_label->setText(currency);
}

void SettingsScreen::save_language()
{
    Interactor& ui = interactor_for(w_.body);
    const QString code = code_in_brackets(w_.language_combo->currentText());
    if (!is_known_language(code)) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("invalid_language"), QStringLiteral("Nevalidan jezik.")));
        return;
    }
    // The running catalogue keeps its language; the shell reads this at the next start.
    db().set_setting(QStringLiteral("language"), code);
    ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")), restart_note_text());
}

void SettingsScreen::save_currency()
{
    Interactor& ui = interactor_for(w_.body);
    const QString code = code_in_brackets(w_.currency_combo->currentText());
    if (!CurrencyManager::is_valid_currency(code)) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("invalid_currency"), QStringLiteral("Nevalidna valuta.")));
        return;
    }
    db().set_setting(QStringLiteral("default_currency"), code);
    w_.balance_currency_label->setText(code);
    ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
                 t(QStringLiteral("currency_saved"), QStringLiteral("Valuta je sačuvana.")));
}

void SettingsScreen::save_soon_days()
{
    Interactor& ui = interactor_for(w_.body);
    const auto days = numbers::parse_whole_number(w_.soon_days_entry->text());
    // Every reader converts the setting to an int; a larger number would
    // break them all, so it is refused with the small ones.
    if (!days || *days < 1 || *days > std::numeric_limits<int>::max()) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("invalid_days"), QStringLiteral("Unesite validan broj dana (minimum 1).")));
        return;
    }
    db().set_setting(QStringLiteral("soon_days"), QString::number(*days));
    ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
                 t(QStringLiteral("setting_saved"), QStringLiteral("Podešavanje je sačuvano.")));
}

void SettingsScreen::save_balance()
{
    Interactor& ui = interactor_for(w_.body);
    const auto amount = numbers::parse_amount(w_.balance_entry->text());
    if (!amount) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("invalid_amount"), QStringLiteral("Unesite validan iznos")));
        return;
    }
    db().set_setting(QStringLiteral("current_balance"), numbers::shortest_text(*amount));
    ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
                 t(QStringLiteral("balance_saved"), QStringLiteral("Stanje je sačuvano.")));
}

void SettingsScreen::reset_balance()
{
    Interactor& ui = interactor_for(w_.body);
    if (!ui.ask_yes_no(w_.body, t(QStringLiteral("confirm"), QStringLiteral("Potvrda")),
                       t(QStringLiteral("reset_balance_confirm"),
                         QStringLiteral("Da li ste sigurni da želite da resetujete početno stanje?")))) {
        return;
    }
    db().set_setting(QStringLiteral("current_balance"), QStringLiteral("0"));
    db().set_setting(QStringLiteral("tracking_start_date"), clock::today_text());
    load_settings();
    ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
                 t(QStringLiteral("balance_reset"), QStringLiteral("Početno stanje je resetovano.")));
}

void SettingsScreen::save_theme()
{
    Interactor& ui = interactor_for(w_.body);
    const QString theme =
        w_.theme_combo->currentText().contains(light_text()) ? QStringLiteral("light") : QStringLiteral("dark");
    db().set_setting(QStringLiteral("ui_theme"), theme);
    try {
        MainWindow* main = MainWindow::of(w_.body);
        if (main == nullptr) {
            throw std::runtime_error("the screen is not in a main window");
        }
        apply_modern_theme(*main, theme);
        if (TillwiseApp* app = main->app()) {
            if (Screen* current = app->current_screen()) {
                current->refresh();
            }
        }
        ui.show_info(w_.body, t(QStringLiteral("theme"), QStringLiteral("Tema")),
                     t(QStringLiteral("theme_applied"), QStringLiteral("Tema je primenjena.")));
    } catch (const std::exception& error) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("theme_apply_error"), QStringLiteral("Greška pri primeni teme")) +
                          QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void SettingsScreen::export_database()
{
    Interactor& ui = interactor_for(w_.body);
    const auto target =
        ui.get_save_file_name(w_.body, t(QStringLiteral("export_database"), QStringLiteral("Export baze")),
                              QStringLiteral(".db"), kDatabaseFileTypes);
    if (!target) {
        return;
    }
    try {
        DataFileMaintenance(db()).export_to(*target);
        ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
                     t(QStringLiteral("database_exported"), QStringLiteral("Baza je eksportovana u")) +
                         QStringLiteral(":\n") + *target);
    } catch (const std::exception& error) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("export_error"), QStringLiteral("Greška pri eksportu")) + QStringLiteral(":\n") +
                          QString::fromUtf8(error.what()));
    }
}

void SettingsScreen::import_database()
{
    Interactor& ui = interactor_for(w_.body);
    if (!ui.ask_yes_no(w_.body, t(QStringLiteral("warning"), QStringLiteral("Upozorenje")),
                       t(QStringLiteral("import_warning"),
                         QStringLiteral("Import će zameniti trenutnu bazu. Da li ste sigurni?")))) {
        return;
    }
    const auto source = ui.get_open_file_name(
        w_.body, t(QStringLiteral("import_database"), QStringLiteral("Import baze")), kDatabaseFileTypes);
    if (!source) {
        return;
    }
    try {
        DataFileMaintenance maintenance(db());
        maintenance.import_from(*source);
        // The path is named even when there was no data file to copy.
        ui.show_info(
            w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
            t(QStringLiteral("database_imported"), QStringLiteral("Baza je uvezena. Rezervna kopija je sačuvana u")) +
                QStringLiteral(":\n") + maintenance.safety_copy_path());
        load_settings();
    } catch (const std::exception& error) {
        ui.show_error(w_.body, t(QStringLiteral("error"), QStringLiteral("Greška")),
                      t(QStringLiteral("import_error"), QStringLiteral("Greška pri importu")) + QStringLiteral(":\n") +
                          QString::fromUtf8(error.what()));
    }
}

void SettingsScreen::clear_all_data()
{
    Interactor& ui = interactor_for(w_.body);
    if (!ui.ask_yes_no(w_.body, t(QStringLiteral("warning"), QStringLiteral("Upozorenje")),
                       t(QStringLiteral("reset_all_data_confirm"),
                         QStringLiteral("Da li ste sigurni da želite da obrišete sve podatke?")))) {
        return;
    }
    if (!ui.ask_yes_no(
            w_.body, t(QStringLiteral("confirm"), QStringLiteral("Potvrda")),
            t(QStringLiteral("reset_all_data_confirm2"), QStringLiteral("Poslednja potvrda: obrisati sve podatke?")))) {
        return;
    }
    try {
        db().clear_all_user_data();
        try {
            if (MainWindow* main = MainWindow::of(w_.body); main != nullptr && main->app() != nullptr) {
                main->app()->notify_screens_refresh();
            }
        } catch (const std::exception&) {
            // The data is cleared either way; a screen that cannot show it yet
            // does so at its next refresh.
        }
        load_settings();
        ui.show_info(w_.body, t(QStringLiteral("success"), QStringLiteral("Uspešno")),
                     t(QStringLiteral("reset_all_data_done"),
                       QStringLiteral("Svi podaci su obrisani. Aplikacija je spremna za čist start.")));
    } catch (const std::exception& error) {
        const QString lead = t(QStringLiteral("error"), QStringLiteral("Greška"));
        ui.show_error(w_.body, lead, lead + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tillwise
