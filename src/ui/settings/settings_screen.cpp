/*
 * Builds the settings page from titled cards in two columns, each card pairing a control with a
 * Save button whose click calls one member that validates the entry, writes one setting through
 * db() and reports through the services' interactor. The constructor builds the top bar and the
 * body, storing every widget pointer in w_, and only then calls load_settings, which reads the
 * stored values back into those widgets; refresh repeats that load. Backup, import and clearing go
 * to DataFileMaintenance and the database, and their exceptions become error boxes.
 */
#include "ui/settings/settings_screen.h"

#include "app/interactor.h"
#include "app/screen.h"
#include "app/services.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/data_file_maintenance.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/settings_values.h"
#include "theme/theme.h"
#include "theme/widget_sheets.h"
#include "util/clock.h"
#include "util/money.h"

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
    // Puts the font into a style sheet set on the widget itself, built by own_font_sheet from the
    // plain face, the size, the weight and the optional colour.
    widget->setStyleSheet(own_font_sheet(FontFace::plain, point_size, bold, colour));
}

void set_width_in_characters(QLineEdit* entry, int characters)
{
    // Sizes the entry by the width of the digit zero in its own font: with a 7-pixel zero and 10
    // characters the width is 7 × 10 + 2 × 5 + 8 = 88 pixels. A later font change leaves this
    // fixed width as it is.
    const QFontMetrics metrics(entry->font());
    entry->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * characters + 2 * kEntryPadding + 8);
}

QComboBox* make_choice(QWidget* parent, int characters)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    // The closed combo is as wide as `characters` characters, not as wide as its longest item, so
    // a long currency name does not widen the card.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(characters);
    return combo;
}

// Chooses the item that carries `value`; a stored value the list does not
// offer is shown as an item of its own (`text`), gone again at the next load.
void show_choice(QComboBox* combo, const QString& value, const QString& text)
{
    // Walks backwards so that removing an item never shifts the indices still to be visited; this
    // drops any entry that an earlier call appended.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemData(i, kOffListRole).toBool()) {
            combo->removeItem(i);
        }
    }
    // addItem stores its data under Qt::UserRole, so this searches the codes, exactly and
    // case-sensitively; "SR" would not match "sr".
    int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // No item carries the value, so it is appended, flagged with kOffListRole and chosen. A stored
    // code that the list lacks still shows, and the next call takes it out again.
    if (index < 0) {
        combo->addItem(text, value);
        index = combo->count() - 1;
        combo->setItemData(index, true, kOffListRole);
    }
    combo->setCurrentIndex(index);
}

QString chosen_code(const QComboBox* combo)
{
    // Returns the code stored as item data, not the visible text; an empty combo gives an empty
    // string.
    return combo->currentData().toString();
}

QString language_choice_text(const QString& code)
{
    // Starts from a fixed name and replaces it with the native name of the LANGUAGES entry whose
    // code matches. Every entry is checked, so if two entries share a code the last one wins. The
    // result reads as the name followed by the code in brackets.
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
    // Gives the currency's name in the given language followed by its code in brackets, so
    // currencies with similar names stay apart.
    return CurrencyManager::get_localized_name(code, language) + QStringLiteral(" (") + code + QLatin1Char(')');
}

QGroupBox* make_card(const QString& title)
{
    auto* card = new QGroupBox(title);
    auto* layout = new QVBoxLayout(card);
    // Uses equal padding on all four sides and twice the item padding, 10 pixels, between the
    // card's rows.
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(2 * kItemPadding);
    return card;
}

QVBoxLayout* card_layout(QGroupBox* card)
{
    // The static cast holds only for cards built by make_card, which gives each one a QVBoxLayout;
    // no other group box may be passed here.
    return static_cast<QVBoxLayout*>(card->layout());
}

QLabel* add_label(QGroupBox* card, const QString& text)
{
    auto* label = new QLabel(text, card);
    // Adds the label left-aligned with stretch 0, so a short label does not spread across the
    // card.
    card_layout(card)->addWidget(label, 0, Qt::AlignLeft);
    return label;
}

QHBoxLayout* add_row(QGroupBox* card)
{
    auto* row = new QHBoxLayout;
    // The row has no margins or spacing of its own, because fill_row and the backup card set every
    // gap explicitly with addSpacing.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    card_layout(card)->addLayout(row);
    return row;
}

// Entry or list, then its Save button, from the left.
void fill_row(QHBoxLayout* row, QWidget* field, QPushButton* save, QWidget* between = nullptr)
{
    // The gaps from the left are 5 on each side of the field, 5 on each side of the optional
    // middle widget, and 10 before Save. A row with a middle label is therefore 5, field, 5, 5,
    // label, 5, 10, Save.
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
    // The trailing stretch takes the spare width, so the field and the button stay packed at the
    // left however wide the card grows.
    row->addStretch(1);
}

} // namespace

SettingsScreen::SettingsScreen(Database& db, Localization& localization, Services& services, QWidget* parent)
    : Screen(db, localization, services, parent)
{
    // Both builders must run before load_settings, which writes into the widgets they store in w_;
    // loading first would dereference null pointers.
    create_top_bar();
    create_body();
    load_settings();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::refresh()
{
    // A refresh rereads every stored value, so any text typed but not yet saved is replaced.
    load_settings();
}

QString SettingsScreen::restart_note_text() const
{
    // The word inside a sentence, not the setting's heading: Spanish and
    // Serbian write it in lower case there.
    return t(QStringLiteral("note_restart_required"), t(QStringLiteral("language_in_note")));
}

QString SettingsScreen::light_text() const
{
    return t(QStringLiteral("light"));
}

QString SettingsScreen::dark_text() const
{
    return t(QStringLiteral("dark"));
}

void SettingsScreen::create_top_bar()
{
    auto* bar = new QWidget(top_bar_area());
    auto* layout = new QHBoxLayout(bar);
    // Sets side margins of 5 pixels and none above or below; the stretch after the title keeps it
    // at the left.
    layout->setContentsMargins(kItemPadding, 0, kItemPadding, 0);
    auto* title = new QLabel(t(QStringLiteral("settings")), bar);
    set_own_font(title, 12, true);
    layout->addWidget(title);
    layout->addStretch(1);
    place_in_area(top_bar_area(), bar);
    w_.bar = bar;
    w_.title = title;
}

void SettingsScreen::create_body()
{
    // The inner frame reaches place_in_area through this scroll area. w_.body points at the scroll
    // area too, and every message box below uses it as its parent.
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
    // Equal stretch factors give the two columns the same share of any extra width the layout
    // receives.
    columns->addWidget(left, 1);
    columns->addWidget(right, 1);
    w_.left_column = left;
    w_.right_column = right;

    // Each column adds a card and then a 10-pixel gap; the final stretch keeps the cards at the
    // top of the taller column.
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
    // body and scroll are the same widget: body is the parent given to every dialog in this file.
    w_.body = scroll;
}

QGroupBox* SettingsScreen::create_language_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("language")));
    QLabel* caption =
        add_label(card, t(QStringLiteral("select_language")) + QLatin1Char(':'));
    // The combo is twenty characters wide. Each item shows the native name and the code, and
    // carries the bare code as its data for chosen_code and show_choice.
    QComboBox* combo = make_choice(card, 20);
    for (const auto& language : LANGUAGES) {
        combo->addItem(language_choice_text(QLatin1String(language.code)), QLatin1String(language.code));
    }
    // The buddy lets the caption's mnemonic, if the translated text has one, move focus to the
    // combo.
    caption->setBuddy(combo);
    auto* save = new QPushButton(t(QStringLiteral("save")), card);
    fill_row(add_row(card), combo, save);
    // The card is the connection's context, so the lambda, which captures this, is disconnected
    // when the card is destroyed.
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_language(); });

    // Shows small hint-coloured text under the row; save_language shows the same text in its
    // success box.
    auto* note = new QLabel(restart_note_text(), card);
    set_own_font(note, 8, false, role_colour(ColourRole::hint_text));
    card_layout(card)->addWidget(note, 0, Qt::AlignLeft);

    w_.language_combo = combo;
    w_.save_language_button = save;
    w_.restart_note = note;
    return card;
}

QGroupBox* SettingsScreen::create_currency_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("currency")));
    QLabel* caption = add_label(card, t(QStringLiteral("default_currency")) +
                                          QLatin1Char(':'));
    QComboBox* combo = make_choice(card, 25);
    // The names are built once, in the language running at construction; load_settings only
    // replaces the chosen entry, never the other entries' names.
    const QString language = localization().get_language();
    for (const auto& currency : CurrencyManager::CURRENCIES) {
        combo->addItem(currency_choice_text(QLatin1String(currency.code), language), QLatin1String(currency.code));
    }
    caption->setBuddy(combo);
    auto* save = new QPushButton(t(QStringLiteral("save")), card);
    fill_row(add_row(card), combo, save);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_currency(); });

    w_.currency_combo = combo;
    w_.save_currency_button = save;
    return card;
}

QGroupBox* SettingsScreen::create_status_rules_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("status_rules")));
    QLabel* rule =
        add_label(card, t(QStringLiteral("overdue_rule")));
    set_own_font(rule, 9, false);
    QLabel* caption = add_label(
        card, t(QStringLiteral("soon_days")) + QLatin1Char(':'));

    auto* entry = new QLineEdit(card);
    set_width_in_characters(entry, 10);
    caption->setBuddy(entry);
    auto* days = new QLabel(t(QStringLiteral("days")), card);
    auto* save = new QPushButton(t(QStringLiteral("save")), card);
    // The days unit goes between the entry and Save through fill_row's middle slot: entry, 5 + 5,
    // days, 5 + 10, Save.
    fill_row(add_row(card), entry, save, days);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_soon_days(); });

    w_.soon_days_entry = entry;
    w_.save_soon_days_button = save;
    return card;
}

QGroupBox* SettingsScreen::create_balance_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("start_balance")));
    QLabel* caption = add_label(
        card, t(QStringLiteral("enter_current_balance")) + QLatin1Char(':'));
    auto* entry = new QLineEdit(card);
    // Twenty characters wide, like the date and minimum entries below, so the three entries line
    // up.
    set_width_in_characters(entry, 20);
    caption->setBuddy(entry);
    auto* currency = new QLabel(card); // the code; load_settings fills it in
    auto* save = new QPushButton(t(QStringLiteral("save")), card);
    fill_row(add_row(card), entry, save, currency);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_balance(); });

    // The tracking start date has no row of its own: its entry and the Reset button are added
    // straight to the card, each left-aligned on its own line.
    QLabel* date_caption = add_label(
        card, t(QStringLiteral("tracking_start_date")) + QLatin1Char(':'));
    auto* date_entry = new QLineEdit(card);
    set_width_in_characters(date_entry, 20);
    // Nothing stores what is typed here; only a reset changes the date.
    date_entry->setReadOnly(true);
    date_caption->setBuddy(date_entry);
    card_layout(card)->addWidget(date_entry, 0, Qt::AlignLeft);
    auto* reset = new QPushButton(t(QStringLiteral("reset_balance")), card);
    card_layout(card)->addWidget(reset, 0, Qt::AlignLeft);
    QObject::connect(reset, &QPushButton::clicked, card, [this] { reset_balance(); });

    // The lowest balance the dashboard warns about; empty for none.
    QLabel* minimum_caption = add_label(card, t(QStringLiteral("minimum_balance")) + QLatin1Char(':'));
    auto* minimum_entry = new QLineEdit(card);
    set_width_in_characters(minimum_entry, 20);
    // The placeholder shows only while the entry is empty, and an empty entry is how a minimum of
    // none is both shown and saved.
    minimum_entry->setPlaceholderText(t(QStringLiteral("minimum_balance_none")));
    minimum_caption->setBuddy(minimum_entry);
    // Filled with the default currency code by load_settings and by save_currency.
    auto* minimum_currency = new QLabel(card);
    auto* save_minimum = new QPushButton(t(QStringLiteral("save")), card);
    fill_row(add_row(card), minimum_entry, save_minimum, minimum_currency);
    QObject::connect(save_minimum, &QPushButton::clicked, card, [this] { save_minimum_balance(); });
    w_.minimum_balance_entry = minimum_entry;
    w_.minimum_balance_currency_label = minimum_currency;
    w_.save_minimum_balance_button = save_minimum;

    w_.balance_entry = entry;
    w_.balance_currency_label = currency;
    w_.save_balance_button = save;
    w_.tracking_start_date_entry = date_entry;
    w_.reset_balance_button = reset;
    return card;
}

QGroupBox* SettingsScreen::create_theme_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("theme")));
    QLabel* caption =
        add_label(card, t(QStringLiteral("app_theme")) + QLatin1Char(':'));
    QComboBox* combo = make_choice(card, 15);
    // The visible texts are translated, but the item data is always "light" or "dark", which is
    // what save_theme reads back.
    combo->addItem(light_text(), QStringLiteral("light"));
    combo->addItem(dark_text(), QStringLiteral("dark"));
    caption->setBuddy(combo);
    auto* save = new QPushButton(t(QStringLiteral("save")), card);
    fill_row(add_row(card), combo, save);
    QObject::connect(save, &QPushButton::clicked, card, [this] { save_theme(); });

    w_.theme_combo = combo;
    w_.save_theme_button = save;
    return card;
}

QGroupBox* SettingsScreen::create_backup_card()
{
    QGroupBox* card = make_card(t(QStringLiteral("backup")));
    auto* export_button = new QPushButton(t(QStringLiteral("export_database")), card);
    auto* import_button = new QPushButton(t(QStringLiteral("import_database")), card);
    QHBoxLayout* row = add_row(card);
    // There is no Save button here, so fill_row is not used. The row runs 5 pixels, Export, 10,
    // Import, then the stretch.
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
    QGroupBox* card = make_card(t(QStringLiteral("reset_all_data_title")));
    auto* warning = new QLabel(t(QStringLiteral("reset_all_data_warning")), card);
    set_own_font(warning, 8, false, role_colour(ColourRole::danger_text));
    warning->setWordWrap(true);
    // The fixed 380-pixel width sets where the warning wraps, and heightForWidth below is given
    // the same width so the two agree.
    warning->setFixedWidth(380);
    warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A wrapped label is laid out one line high unless it asks for its lines.
    warning->setMinimumHeight(warning->heightForWidth(380));
    card_layout(card)->addWidget(warning, 0, Qt::AlignLeft);
    auto* button = new QPushButton(t(QStringLiteral("reset_all_data")), card);
    card_layout(card)->addWidget(button, 0, Qt::AlignLeft);
    QObject::connect(button, &QPushButton::clicked, card, [this] { clear_all_data(); });

    w_.reset_all_data_warning = warning;
    w_.reset_all_data_button = button;
    return card;
}

void SettingsScreen::load_settings()
{
    // A stored value the program cannot read is shown as it stands, so that
    // the person can see it and save a correct one over it.
    const QString balance_text = db().get_setting(QStringLiteral("current_balance"), QStringLiteral("0"));
    // When the text fails to parse, the raw text is kept; a parsed amount is shown in its edit
    // form. The default "0" applies only when no setting is stored.
    const auto balance = Money::parse(balance_text);
    w_.balance_entry->setText(balance ? balance->edit_text() : balance_text);
    // The date is shown as stored. When none is stored, today's date text is shown but not
    // written.
    w_.tracking_start_date_entry->setText(db().get_setting(QStringLiteral("tracking_start_date"), clock::today_text()));
    w_.soon_days_entry->setText(db().get_setting(QStringLiteral("soon_days"), QStringLiteral("3")));

    // Only the exact text "light" counts as light; any other stored value, including an empty one,
    // is shown as dark.
    const bool light = db().get_setting(QStringLiteral("ui_theme"), QStringLiteral("light")) == QLatin1String("light");
    show_choice(w_.theme_combo, light ? QStringLiteral("light") : QStringLiteral("dark"),
                light ? light_text() : dark_text());

    // Language and currency may be codes that the lists lack; show_choice then adds an off-list
    // entry so the stored value is still visible.
    const QString language = db().get_setting(QStringLiteral("language"), QStringLiteral("sr"));
    show_choice(w_.language_combo, language, language_choice_text(language));

    const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    show_choice(w_.currency_combo, currency, currency_choice_text(currency, localization().get_language()));
    // Both amount rows show the stored default currency code beside their entries.
    w_.balance_currency_label->setText(currency);
    w_.minimum_balance_currency_label->setText(currency);

    const QString minimum_text = db().get_setting(QStringLiteral("minimum_balance"), QString());
    const auto minimum = settings_values::parse_minimum_balance(minimum_text);
    // There are three cases. A value with an amount shows that amount's edit text. A parsed value
    // without an amount, meaning no minimum, shows an empty entry. Text that does not parse is
    // shown raw.
    w_.minimum_balance_entry->setText(minimum && minimum->amount ? minimum->amount->edit_text()
                                                                 : minimum ? QString() : minimum_text);
}

void SettingsScreen::save_language()
{
    Interactor& ui = services().interactor();
    const QString code = chosen_code(w_.language_combo);
    // The combo can hold an off-list code added by show_choice, so the code is checked before it
    // is stored.
    if (!is_known_language(code)) {
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("invalid_language")));
        return;
    }
    // The running catalogue keeps its language; the shell reads this at the next start.
    db().set_setting(QStringLiteral("language"), code);
    ui.show_info(w_.body, t(QStringLiteral("success")), restart_note_text());
}

void SettingsScreen::save_currency()
{
    Interactor& ui = services().interactor();
    const QString code = chosen_code(w_.currency_combo);
    // As with the language, an off-list code shown by load_settings is checked before it can be
    // saved back.
    if (!CurrencyManager::is_valid_currency(code)) {
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("invalid_currency")));
        return;
    }
    db().set_setting(QStringLiteral("default_currency"), code);
    // The two currency labels change at once, without a full reload that would also discard
    // unsaved entries.
    w_.balance_currency_label->setText(code);
    w_.minimum_balance_currency_label->setText(code);
    ui.show_info(w_.body, t(QStringLiteral("success")),
                 t(QStringLiteral("currency_saved")));
}

void SettingsScreen::save_soon_days()
{
    Interactor& ui = services().interactor();
    // The same range start-up and an import accept: a value saved here must
    // never be one the next start refuses.
    const auto days = settings_values::parse_soon_days(w_.soon_days_entry->text());
    if (!days) {
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("invalid_days")));
        return;
    }
    // What is stored is the parsed number written out again, not the typed text.
    db().set_setting(QStringLiteral("soon_days"), QString::number(*days));
    ui.show_info(w_.body, t(QStringLiteral("success")),
                 t(QStringLiteral("setting_saved")));
}

void SettingsScreen::save_balance()
{
    Interactor& ui = services().interactor();
    // Nothing is stored when parsing fails. On success, the amount's edit text is written, not the
    // typed text.
    const auto amount = Money::parse_within_limit(w_.balance_entry->text());
    if (!amount) {
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("invalid_amount")));
        return;
    }
    db().set_setting(QStringLiteral("current_balance"), amount->edit_text());
    ui.show_info(w_.body, t(QStringLiteral("success")),
                 t(QStringLiteral("balance_saved")));
}

void SettingsScreen::save_minimum_balance()
{
    Interactor& ui = services().interactor();
    // A parsed result may hold no amount, which means no minimum; only a result that fails to
    // parse is refused.
    const auto minimum = settings_values::parse_minimum_balance(w_.minimum_balance_entry->text());
    if (!minimum) {
        ui.show_error(w_.body, t(QStringLiteral("error")), t(QStringLiteral("invalid_amount")));
        return;
    }
    // No amount is stored as an empty string, the same empty value that load_settings reads back
    // as none.
    db().set_setting(QStringLiteral("minimum_balance"),
                     minimum->amount ? minimum->amount->edit_text() : QString());
    ui.show_info(w_.body, t(QStringLiteral("success")), t(QStringLiteral("minimum_balance_saved")));
}

void SettingsScreen::reset_balance()
{
    Interactor& ui = services().interactor();
    // Declining the question returns here and changes nothing.
    if (!ui.ask_yes_no(w_.body, t(QStringLiteral("confirm")),
                       t(QStringLiteral("reset_balance_confirm")))) {
        return;
    }
    // The balance and the start date are written together, with the date set to today's date text.
    db().set_setting(QStringLiteral("current_balance"), QStringLiteral("0"));
    db().set_setting(QStringLiteral("tracking_start_date"), clock::today_text());
    // Settings announce nothing (see Database::data_file): the page shows
    // the balance it has just put back to zero.
    refresh_or_show_error();
    ui.show_info(w_.body, t(QStringLiteral("success")),
                 t(QStringLiteral("balance_reset")));
}

void SettingsScreen::save_theme()
{
    Interactor& ui = services().interactor();
    // Any code other than "light" becomes "dark", so only those two words are ever stored.
    const QString theme = chosen_code(w_.theme_combo) == QLatin1String("light") ? QStringLiteral("light")
                                                                                  : QStringLiteral("dark");
    // The setting is written before apply_theme, so it stays stored even if applying throws.
    db().set_setting(QStringLiteral("ui_theme"), theme);
    try {
        services().apply_theme(theme);
        // The page takes the new theme's colours at its refresh; the theme
        // changes no figure, so there is nothing to announce.
        refresh();
        ui.show_info(w_.body, t(QStringLiteral("theme")),
                     t(QStringLiteral("theme_applied")));
    } catch (const std::exception& error) {
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("theme_apply_error")) +
                          QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

void SettingsScreen::export_database()
{
    Interactor& ui = services().interactor();
    // An empty result ends here with no message and no export.
    const auto target =
        ui.get_save_file_name(w_.body, t(QStringLiteral("export_database")),
                              QStringLiteral(".db"), kDatabaseFileTypes);
    if (!target) {
        return;
    }
    try {
        // A temporary DataFileMaintenance over the open database makes the copy; any
        // std::exception it throws becomes an error box with its text.
        DataFileMaintenance(db()).export_to(*target);
        ui.show_info(w_.body, t(QStringLiteral("success")),
                     t(QStringLiteral("database_exported")) +
                         QStringLiteral(":\n") + *target);
    } catch (const std::exception& error) {
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("export_error")) + QStringLiteral(":\n") +
                          QString::fromUtf8(error.what()));
    }
}

void SettingsScreen::import_database()
{
    Interactor& ui = services().interactor();
    // The warning is confirmed before the file dialog opens; answering no, or returning no file,
    // leaves the method before any import.
    if (!ui.ask_yes_no(w_.body, t(QStringLiteral("warning")),
                       t(QStringLiteral("import_warning")))) {
        return;
    }
    const auto source = ui.get_open_file_name(
        w_.body, t(QStringLiteral("import_database")), kDatabaseFileTypes);
    if (!source) {
        return;
    }
    try {
        // Kept as a named object because safety_copy_path is read from it after the import
        // succeeds.
        DataFileMaintenance maintenance(db());
        maintenance.import_from(*source);
        // The path is named even when there was no data file to copy.
        ui.show_info(
            w_.body, t(QStringLiteral("success")),
            t(QStringLiteral("database_imported")) +
                QStringLiteral(":\n") + maintenance.safety_copy_path());
    } catch (const DatabaseError& error) {
        // DatabaseError is caught before std::exception and gets one of three boxes: the localized
        // text that known_failure_text finds for it; a summary with the findings behind a details
        // button when details are present; or the plain summary.
        if (std::optional<QString> known = known_failure_text(error, localization())) {
            ui.show_error(w_.body, t(QStringLiteral("error")), *known);
        } else if (!error.details().empty()) {
            // A damaged file's findings can run to a hundred lines: the box
            // keeps to the short summary and a sentence on what it means,
            // and the findings wait behind its details button.
            ui.show_error_with_details(w_.body, t(QStringLiteral("error")),
                                       t(QStringLiteral("import_error")) + QStringLiteral(":\n") +
                                           QString::fromUtf8(error.what()) + QStringLiteral("\n\n") +
                                           t(QStringLiteral("import_file_damaged")),
                                       QString::fromUtf8(error.details()));
        } else {
            ui.show_error(w_.body, t(QStringLiteral("error")),
                          t(QStringLiteral("import_error")) + QStringLiteral(":\n") +
                              QString::fromUtf8(error.what()));
        }
    } catch (const std::exception& error) {
        // Any other std::exception gets the same plain summary box.
        ui.show_error(w_.body, t(QStringLiteral("error")),
                      t(QStringLiteral("import_error")) + QStringLiteral(":\n") +
                          QString::fromUtf8(error.what()));
    }
}

void SettingsScreen::clear_all_data()
{
    Interactor& ui = services().interactor();
    // Asks for two separate confirmations; refusing either one returns before anything is cleared.
    if (!ui.ask_yes_no(w_.body, t(QStringLiteral("warning")),
                       t(QStringLiteral("reset_all_data_confirm")))) {
        return;
    }
    if (!ui.ask_yes_no(
            w_.body, t(QStringLiteral("confirm")),
            t(QStringLiteral("reset_all_data_confirm2")))) {
        return;
    }
    try {
        db().clear_all_user_data();
        ui.show_info(w_.body, t(QStringLiteral("success")),
                     t(QStringLiteral("reset_all_data_done")));
    } catch (const std::exception& error) {
        // The translated word serves both as the box title and as the lead of the message,
        // followed by the exception text.
        const QString lead = t(QStringLiteral("error"));
        ui.show_error(w_.body, lead, lead + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tillwise
