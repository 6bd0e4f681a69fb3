#include "ui/payments/payments_screen.h"

#include "app/interactor.h"
#include "app/main_window.h"
#include "dialogs/dialogs.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "theme/theme.h"
#include "ui/common/screen_common.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace tillwise {

const int PaymentsScreen::kTextTagProperty = QTextFormat::UserProperty + 1;

namespace {

const QString kHeadingTag = QStringLiteral("heading");

QComboBox* make_filter_combo(QWidget* parent, const QStringList& options)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(options);
    combo->setCurrentIndex(0);
    combo->setFixedWidth(character_width(combo, 15));
    return combo;
}

QString text_or(const std::optional<QString>& value, const QString& fallback)
{
    return value.has_value() && !value->isEmpty() ? *value : fallback;
}

// The id of the partner or category of that name (the last one listed, should
// names ever repeat); nullopt when none has it.
template <typename Records>
std::optional<std::int64_t> id_named(const Records& records, const QString& name)
{
    std::optional<std::int64_t> id;
    for (const auto& record : records) {
        if (record.name == name) {
            id = record.id;
        }
    }
    return id;
}

bool has_text(const std::optional<QString>& value)
{
    return value.has_value() && !value->isEmpty();
}

QTextCharFormat heading_format()
{
    // The heading asks for Arial first and then the interface's own list, so
    // machines without Arial still show a bold 10-point heading.
    QFont font = interface_font(10, true);
    QStringList families{QStringLiteral("Arial")};
    for (const QString& family : font.families()) {
        if (!families.contains(family)) {
            families << family;
        }
    }
    font.setFamilies(families);
    font.setPointSize(10);
    font.setBold(true);

    QTextCharFormat format;
    format.setFont(font);
    format.setProperty(PaymentsScreen::kTextTagProperty, kHeadingTag);
    return format;
}

} // namespace

PaymentsScreen::PaymentsScreen(QWidget* parent, QWidget* top_bar, Database& db, Localization* localization)
    : ScreenBase(parent, top_bar, db, localization), context_(std::make_unique<QObject>())
{
    create_top_bar();
    create_payments_screen();
    own_widgets(body_, top_bar_frame_);
    apply_text_theme();
    refresh();
}

PaymentsScreen::~PaymentsScreen() = default;

void PaymentsScreen::create_top_bar()
{
    // Read once: the top bar keeps showing the currency it was built with.
    const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    SearchPeriodBar bar = build_search_period_bar(top_bar_area(), localization(), currency, 10);
    top_bar_frame_ = bar.frame;
    search_entry_ = bar.search_entry;
    period_combo_ = bar.period_combo;
    currency_label_ = bar.currency_label;
    new_entry_button_ = bar.new_entry_button;

    // The filter lives with the entry; the guard keeps it from reaching a
    // screen object that has already gone.
    on_key_release(search_entry_, [this, alive = QPointer<QObject>(context_.get())] {
        if (alive) {
            refresh();
        }
    });
    QObject::connect(period_combo_, &QComboBox::activated, context_.get(), [this] { refresh(); });
    QObject::connect(new_entry_button_, &QPushButton::clicked, context_.get(), [this] { new_transaction(); });
}

void PaymentsScreen::create_payments_screen()
{
    body_ = new QWidget(parent_area());
    place_in_area(parent_area(), body_, 1);
    auto* main_layout = new QHBoxLayout(body_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    auto* left = new QWidget(body_);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(0);
    main_layout->addWidget(left, 1);
    main_layout->addSpacing(5 + 10);

    // ---- filter panel ---------------------------------------------------------------
    auto* filters = new QFrame(left);
    set_style_role(filters, QStringLiteral("Card"));
    auto* filters_layout = new QVBoxLayout(filters);
    filters_layout->setContentsMargins(12, 12, 12, 12);
    filters_layout->setSpacing(0);
    left_layout->addWidget(filters);
    left_layout->addSpacing(10);

    filters_title_ = new QLabel(t(QStringLiteral("filters"), QStringLiteral("Filteri")), filters);
    set_style_role(filters_title_, QStringLiteral("CardTitle"));
    filters_layout->addWidget(filters_title_, 0, Qt::AlignLeft);
    filters_layout->addSpacing(10);

    const QString all_svi = t(QStringLiteral("all"), QStringLiteral("Svi"));
    const QString all_sve = t(QStringLiteral("all"), QStringLiteral("Sve"));

    auto make_row = [filters] {
        auto* row = new QWidget(filters);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        return row;
    };
    // Label and list, each with 5 of spacing on both sides.
    auto add_filter = [this](QWidget* row, const QString& key, const QString& default_text,
                             const QStringList& options) {
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        auto* label = new QLabel(t(key, default_text) + QStringLiteral(":"), row);
        auto* combo = make_filter_combo(row, options);
        label->setBuddy(combo);
        combo->setAccessibleName(t(key, default_text));
        layout->addSpacing(5);
        layout->addWidget(label);
        layout->addSpacing(10);
        layout->addWidget(combo);
        layout->addSpacing(5);
        QObject::connect(combo, &QComboBox::activated, context_.get(), [this] { refresh(); });
        return combo;
    };

    auto* row1 = make_row();
    type_combo_ = add_filter(row1, QStringLiteral("type"), QStringLiteral("Tip"),
                             {all_svi, t(QStringLiteral("incomes"), QStringLiteral("Ulazi")),
                              t(QStringLiteral("outcomes"), QStringLiteral("Izlazi"))});
    status_combo_ = add_filter(row1, QStringLiteral("status"), QStringLiteral("Status"),
                               {all_svi, t(QStringLiteral("planned"), QStringLiteral("Planirano")),
                                t(QStringLiteral("paid"), QStringLiteral("Plaćeno")),
                                t(QStringLiteral("received"), QStringLiteral("Naplaćeno")),
                                t(QStringLiteral("not_paid"), QStringLiteral("Neplaćeno")),
                                t(QStringLiteral("not_received"), QStringLiteral("Nenaplaćeno")),
                                t(QStringLiteral("overdue"), QStringLiteral("Kasni"))});
    static_cast<QHBoxLayout*>(row1->layout())->addStretch(1);

    // The option lists of categories and partners are read once: names added
    // later appear when the screen is next built.
    QStringList category_names{all_sve};
    for (const CategoryRecord& category : db().get_categories()) {
        category_names << category.name;
    }
    QStringList partner_names{all_svi};
    for (const PartnerRecord& partner : db().get_partners()) {
        partner_names << partner.name;
    }

    auto* row2 = make_row();
    due_filter_combo_ = add_filter(row2, QStringLiteral("due_date"), QStringLiteral("Rok"),
                                   {all_svi, t(QStringLiteral("overdue"), QStringLiteral("Kasni")),
                                    t(QStringLiteral("today"), QStringLiteral("Danas")),
                                    t(QStringLiteral("days_7"), QStringLiteral("7 dana")),
                                    t(QStringLiteral("days_30_filter"), QStringLiteral("30 dana"))});
    category_combo_ = add_filter(row2, QStringLiteral("category"), QStringLiteral("Kategorija"), category_names);
    partner_combo_ = add_filter(row2, QStringLiteral("partner"), QStringLiteral("Partner"), partner_names);
    static_cast<QHBoxLayout*>(row2->layout())->addStretch(1);

    filters_layout->addSpacing(5);
    filters_layout->addWidget(row1);
    filters_layout->addSpacing(5 + 5);
    filters_layout->addWidget(row2);
    filters_layout->addSpacing(5 + 10);

    auto* totals = make_row();
    auto* totals_layout = static_cast<QHBoxLayout*>(totals->layout());
    auto* total_caption =
        new QLabel(t(QStringLiteral("total"), QStringLiteral("Ukupno")) + QStringLiteral(":"), totals);
    total_label_ = new QLabel(QStringLiteral("0"), totals);
    total_label_->setFont(interface_font(10, true));
    count_label_ = new QLabel(QStringLiteral("0"), totals);
    set_style_role(count_label_, QStringLiteral("Subtle"));
    totals_layout->addSpacing(5);
    totals_layout->addWidget(total_caption);
    totals_layout->addSpacing(10);
    totals_layout->addWidget(total_label_);
    totals_layout->addSpacing(5 + 10);
    totals_layout->addWidget(count_label_);
    totals_layout->addSpacing(10);
    totals_layout->addStretch(1);
    filters_layout->addWidget(totals);

    // ---- transaction list ------------------------------------------------------------
    auto* list_frame = new QFrame(left);
    auto* list_layout = new QVBoxLayout(list_frame);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    left_layout->addWidget(list_frame, 1);

    const QStringList column_ids{QStringLiteral("Datum"),      QStringLiteral("Partner"), QStringLiteral("Opis"),
                                 QStringLiteral("Kategorija"), QStringLiteral("Tip"),     QStringLiteral("Iznos"),
                                 QStringLiteral("Status")};
    const QStringList headings{t(QStringLiteral("due_date_header"), QStringLiteral("Datum dospeća")),
                               t(QStringLiteral("partner"), QStringLiteral("Partner")),
                               t(QStringLiteral("description"), QStringLiteral("Opis")),
                               t(QStringLiteral("category"), QStringLiteral("Kategorija")),
                               t(QStringLiteral("type"), QStringLiteral("Tip")),
                               t(QStringLiteral("amount"), QStringLiteral("Iznos")),
                               t(QStringLiteral("status"), QStringLiteral("Status"))};
    transactions_tree_ = new QTreeView(list_frame);
    model_ = new TransactionTableModel(column_ids, headings, transactions_tree_);
    show_sortable(transactions_tree_, model_);
    transactions_tree_->setRootIsDecorated(false);
    transactions_tree_->setItemsExpandable(false);
    // Every row has the same height, which keeps scrolling through tens of
    // thousands of rows cheap.
    transactions_tree_->setUniformRowHeights(true);
    transactions_tree_->setAllColumnsShowFocus(true);
    transactions_tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    transactions_tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactions_tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    transactions_tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transactions_tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transactions_tree_->setAccessibleName(t(QStringLiteral("payments"), QStringLiteral("Plaćanja")));
    transactions_tree_->header()->setStretchLastSection(false);
    const int widths[column_count] = {100, 120, 150, 100, 60, 100, 80};
    for (int column = 0; column < column_count; ++column) {
        transactions_tree_->header()->resizeSection(column, widths[column]);
    }
    list_layout->addWidget(transactions_tree_);
    model_->set_zebra_colours(zebra_colours_for(transactions_tree_));
    QObject::connect(transactions_tree_->selectionModel(), &QItemSelectionModel::selectionChanged, context_.get(),
                     [this] { on_select(); });

    // ---- action row ----------------------------------------------------------------------
    auto* actions = new QWidget(left);
    auto* actions_layout = new QHBoxLayout(actions);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(0);
    left_layout->addSpacing(10);
    left_layout->addWidget(actions);
    left_layout->addSpacing(10);

    auto add_button = [&](const QString& text, bool primary, void (PaymentsScreen::*action)()) {
        auto* button = new QPushButton(text, actions);
        if (primary) {
            set_style_role(button, QStringLiteral("Primary"));
        }
        if (actions_layout->count() > 0) {
            actions_layout->addSpacing(5 + 5);
        }
        actions_layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, context_.get(), [this, action] { (this->*action)(); });
        return button;
    };
    paid_button_ = add_button(QStringLiteral("✅ ") + t(QStringLiteral("paid"), QStringLiteral("Plaćeno")), true,
                              &PaymentsScreen::mark_as_paid);
    received_button_ = add_button(QStringLiteral("💰 ") + t(QStringLiteral("received"), QStringLiteral("Naplaćeno")),
                                  true, &PaymentsScreen::mark_as_received);
    planned_button_ = add_button(QStringLiteral("📋 ") + t(QStringLiteral("planned"), QStringLiteral("Planirano")),
                                 false, &PaymentsScreen::mark_as_planned);
    edit_button_ = add_button(QStringLiteral("✏️ ") + t(QStringLiteral("edit"), QStringLiteral("Izmeni")), false,
                              &PaymentsScreen::edit_transaction);
    delete_button_ = add_button(QStringLiteral("🗑 ") + t(QStringLiteral("delete"), QStringLiteral("Obriši")), false,
                                &PaymentsScreen::delete_transaction);
    actions_layout->addSpacing(5);
    actions_layout->addStretch(1);

    // Delete and Enter belong to the list: in the search entry Delete edits
    // the text, and a list that does not have the focus shows no selection to act on.
    const QKeySequence delete_key(Qt::Key_Delete);
    auto* delete_shortcut = new QShortcut(delete_key, transactions_tree_);
    delete_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(delete_shortcut, &QShortcut::activated, delete_button_, &QPushButton::click);
    delete_button_->setToolTip(shortcut_tooltip(t(QStringLiteral("delete"), QStringLiteral("Obriši")), delete_key));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* edit_shortcut = new QShortcut(QKeySequence(key), transactions_tree_);
        edit_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(edit_shortcut, &QShortcut::activated, edit_button_, &QPushButton::click);
    }
    edit_button_->setToolTip(
        shortcut_tooltip(t(QStringLiteral("edit"), QStringLiteral("Izmeni")), QKeySequence(Qt::Key_Return)));
    QObject::connect(transactions_tree_, &QAbstractItemView::doubleClicked, edit_button_, [this](const QModelIndex& index) {
        if (index.isValid()) {
            edit_button_->click();
        }
    });

    // ---- details pane ---------------------------------------------------------------------
    details_pane_ = new QFrame(body_);
    set_style_role(details_pane_, QStringLiteral("Card"));
    details_pane_->setFixedWidth(300);
    auto* details_layout = new QVBoxLayout(details_pane_);
    details_layout->setContentsMargins(12, 12, 12, 12);
    details_layout->setSpacing(0);
    main_layout->addWidget(details_pane_);

    details_title_ = new QLabel(t(QStringLiteral("details"), QStringLiteral("Detalji")), details_pane_);
    set_style_role(details_title_, QStringLiteral("CardTitle"));
    details_layout->addWidget(details_title_, 0, Qt::AlignLeft);
    details_layout->addSpacing(10);

    auto* text_frame = new QFrame(details_pane_);
    auto* text_layout = new QVBoxLayout(text_frame);
    text_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->addWidget(text_frame, 1);

    details_text_ = new QTextEdit(text_frame);
    details_text_->setReadOnly(true);
    details_text_->setAcceptRichText(false);
    details_text_->setLineWrapMode(QTextEdit::WidgetWidth);
    details_text_->setWordWrapMode(QTextOption::WordWrap);
    details_text_->setFont(interface_font(10));
    details_text_->setFrameShape(QFrame::NoFrame);
    details_title_->setBuddy(details_text_);
    details_text_->setAccessibleName(t(QStringLiteral("details"), QStringLiteral("Detalji")));
    text_layout->addWidget(details_text_);
}

void PaymentsScreen::apply_text_theme()
{
    MainWindow* main = MainWindow::of(details_text_);
    if (main == nullptr || !main->text_theme_hook()) {
        return;
    }
    try {
        main->text_theme_hook()(details_text_);
    } catch (...) {
        details_text_->setStyleSheet(QStringLiteral("QTextEdit { background-color: #FFFFFF; color: #111827; }"));
    }
}

TransactionFilter PaymentsScreen::get_filters() const
{
    ensure_alive();
    TransactionFilter filter;
    const QString all_svi = t(QStringLiteral("all"), QStringLiteral("Svi"));
    const QDate today = clock::today();

    const QString type = type_combo_->currentText();
    if (type == t(QStringLiteral("incomes"), QStringLiteral("Ulazi"))) {
        filter.direction = QStringLiteral("IN");
    } else if (type == t(QStringLiteral("outcomes"), QStringLiteral("Izlazi"))) {
        filter.direction = QStringLiteral("OUT");
    }

    const QString status = status_combo_->currentText();
    if (status != all_svi) {
        // Checked one after another so that of two equal translations the
        // later one decides.
        const std::pair<const char*, std::pair<const char*, const char*>> settled[] = {
            {"PLANNED", {"planned", "Planirano"}},
            {"PAID", {"paid", "Plaćeno"}},
            {"RECEIVED", {"received", "Naplaćeno"}},
            {"OVERDUE", {"overdue", "Kasni"}},
        };
        std::optional<QString> chosen;
        for (const auto& [code, key] : settled) {
            if (status == t(QString::fromUtf8(key.first), QString::fromUtf8(key.second))) {
                chosen = QString::fromUtf8(code);
            }
        }
        if (chosen) {
            filter.status = chosen;
        } else if (status == t(QStringLiteral("not_paid"), QStringLiteral("Neplaćeno"))) {
            filter.direction = QStringLiteral("OUT");
            filter.status_not = QStringLiteral("PAID");
        } else if (status == t(QStringLiteral("not_received"), QStringLiteral("Nenaplaćeno"))) {
            filter.direction = QStringLiteral("IN");
            filter.status_not = QStringLiteral("RECEIVED");
        }
    }

    const QString due = due_filter_combo_->currentText();
    if (due != all_svi) {
        if (due == t(QStringLiteral("overdue"), QStringLiteral("Kasni"))) {
            filter.status = QStringLiteral("OVERDUE");
        } else if (due == t(QStringLiteral("today"), QStringLiteral("Danas"))) {
            filter.date_from = dates::to_text(today);
            filter.date_to = dates::to_text(today);
        } else if (due == t(QStringLiteral("days_7"), QStringLiteral("7 dana"))) {
            filter.date_from = dates::to_text(today);
            filter.date_to = dates::plus_days(today, 7);
        } else if (due == t(QStringLiteral("days_30_filter"), QStringLiteral("30 dana"))) {
            filter.date_from = dates::to_text(today);
            filter.date_to = dates::plus_days(today, 30);
        }
    } else {
        // The list looks back here: 30 and 90 days end today.
        switch (recognise_period(period_combo_->currentText(), localization())) {
        case PeriodOption::this_month:
            filter.date_from = dates::to_text(dates::first_of_month(today));
            filter.date_to = dates::to_text(dates::last_of_month(today));
            break;
        case PeriodOption::days_30:
            filter.date_from = dates::plus_days(today, -30);
            filter.date_to = dates::to_text(today);
            break;
        case PeriodOption::days_90:
            filter.date_from = dates::plus_days(today, -90);
            filter.date_to = dates::to_text(today);
            break;
        case PeriodOption::custom: {
            const QString stored = db().get_setting(QStringLiteral("soon_days"), QStringLiteral("7"));
            const std::optional<long long> days = numbers::parse_whole_number(stored);
            if (!days) {
                throw ConversionError("soon_days is not a whole number: " + stored.toStdString());
            }
            filter.date_from = dates::to_text(today);
            filter.date_to = dates::plus_days(today, static_cast<int>(std::clamp<long long>(*days, -1000000, 1000000)));
            break;
        }
        case PeriodOption::none:
            break;
        }
    }

    const QString category = category_combo_->currentText();
    if (category != t(QStringLiteral("all"), QStringLiteral("Sve"))) {
        filter.category_id = id_named(db().get_categories(), category);
    }

    const QString partner = partner_combo_->currentText();
    if (partner != all_svi) {
        filter.partner_id = id_named(db().get_partners(), partner);
    }

    const QString search = search_entry_->text();
    if (!search.isEmpty()) {
        filter.search = search;
    }
    return filter;
}

void PaymentsScreen::refresh()
{
    ensure_alive();
    model_->set_rows({});

    const std::vector<TransactionRecord> transactions = db().get_transactions(get_filters());

    // The total is the volume of the listed default-currency transactions,
    // incoming and outgoing alike; other currencies are listed but not added.
    try {
        const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
        double total = 0.0;
        int count = 0;
        for (const TransactionRecord& record : transactions) {
            if (record.currency == currency) {
                total += record.amount;
                ++count;
            }
        }
        const QString total_text = CurrencyManager::format_amount(total, currency);
        total_label_->setText(total_text);
        count_label_->setText(QStringLiteral("(%1)").arg(count));
    } catch (const std::exception&) {
        // A failed total must not cost the user the list: the old totals stay.
    }

    std::vector<TransactionTableModel::Row> rows;
    rows.reserve(transactions.size());
    const Localization& catalogue = localization();
    const QString dash = QStringLiteral("-");
    for (const TransactionRecord& record : transactions) {
        TransactionTableModel::Row row;
        row.id = QString::number(record.id);
        row.status_tag = record.status;
        row.cells.reserve(column_count);
        row.amount = record.amount;
        row.cells << record.due_date << text_or(record.partner_name, dash) << text_or(record.description, dash)
                  << text_or(record.category_name, dash) << direction_text(record.direction, catalogue)
                  << numbers::format_grouped(record.amount) << status_text(record.status, catalogue);
        rows.push_back(std::move(row));
    }
    model_->set_rows(std::move(rows));
    model_->set_status_colours(status_colours_for(transactions_tree_));

    transactions_tree_->selectionModel()->clear();
    details_text_->clear();
}

void PaymentsScreen::on_select()
{
    ensure_alive();
    const std::optional<std::int64_t> id = selected_id();
    if (!id) {
        return;
    }
    const std::optional<TransactionRecord> transaction = db().get_transaction_by_id(*id);
    if (!transaction) {
        return;
    }
    std::optional<PartnerRecord> partner;
    if (transaction->partner_id) {
        for (PartnerRecord& record : db().get_partners()) {
            if (record.id == *transaction->partner_id) {
                partner = std::move(record);
                break;
            }
        }
    }

    const QTextCharFormat heading = heading_format();
    const QTextCharFormat plain;
    details_text_->clear();
    QTextCursor cursor(details_text_->document());
    cursor.movePosition(QTextCursor::End);
    auto write = [&cursor](const QString& text, const QTextCharFormat& format) { cursor.insertText(text, format); };
    const QString nl = QStringLiteral("\n");
    const QString sep = QStringLiteral(": ");

    write(t(QStringLiteral("partner"), QStringLiteral("PARTNER")) + nl, heading);
    write(text_or(transaction->partner_name, QStringLiteral("N/A")) + nl + nl, plain);
    if (partner) {
        if (has_text(partner->phone)) {
            write(t(QStringLiteral("phone"), QStringLiteral("Telefon")) + sep + *partner->phone + nl, plain);
        }
        if (has_text(partner->email)) {
            write(t(QStringLiteral("email"), QStringLiteral("Email")) + sep + *partner->email + nl, plain);
        }
        if (has_text(partner->note)) {
            write(nl + t(QStringLiteral("note"), QStringLiteral("Napomena")) + QStringLiteral(":\n") + *partner->note +
                      nl,
                  plain);
        }
    }
    write(nl, plain);
    write(t(QStringLiteral("transaction"), QStringLiteral("TRANSAKCIJA")) + nl, heading);
    write(t(QStringLiteral("description"), QStringLiteral("Opis")) + sep +
              text_or(transaction->description, QStringLiteral("N/A")) + nl,
          plain);
    write(t(QStringLiteral("type"), QStringLiteral("Tip")) + sep +
              direction_text(transaction->direction, localization()) + nl,
          plain);
    write(t(QStringLiteral("amount"), QStringLiteral("Iznos")) + sep + numbers::format_grouped(transaction->amount) +
              QStringLiteral(" ") + transaction->currency + nl,
          plain);
    write(t(QStringLiteral("due_date_header"), QStringLiteral("Datum dospeća")) + sep + transaction->due_date + nl,
          plain);
    write(t(QStringLiteral("status"), QStringLiteral("Status")) + sep +
              status_text(transaction->status, localization()) + nl,
          plain);
    if (has_text(transaction->paid_date)) {
        write(t(QStringLiteral("paid_date"), QStringLiteral("Datum plaćanja")) + sep + *transaction->paid_date + nl,
              plain);
    }
    if (has_text(transaction->note)) {
        write(nl + t(QStringLiteral("note"), QStringLiteral("Napomena")) + QStringLiteral(":\n") + *transaction->note +
                  nl,
              plain);
    }
}

std::optional<std::int64_t> PaymentsScreen::selected_id() const
{
    return topmost_selected_id(transactions_tree_);
}

StatusActionContext PaymentsScreen::status_context()
{
    StatusActionContext context;
    context.widget = body_;
    context.db = &db();
    context.localization = &localization();
    context.app = app();
    context.selected_id = [this] { return selected_id(); };
    context.refresh = [this] { refresh(); };
    return context;
}

void PaymentsScreen::mark_as_paid()
{
    ensure_alive();
    tillwise::mark_as_paid(status_context());
}

void PaymentsScreen::mark_as_received()
{
    ensure_alive();
    tillwise::mark_as_received(status_context());
}

void PaymentsScreen::mark_as_planned()
{
    ensure_alive();
    tillwise::mark_as_planned(status_context());
}

void PaymentsScreen::new_transaction()
{
    ensure_alive();
    if (dialog_opener_for(body_).open_transaction_dialog(parent_area(), db(), std::nullopt, &localization())) {
        refresh();
    }
}

void PaymentsScreen::edit_transaction()
{
    ensure_alive();
    const std::optional<std::int64_t> id = selected_id();
    if (!id) {
        return;
    }
    const std::optional<TransactionRecord> transaction = db().get_transaction_by_id(*id);
    if (!transaction) {
        return;
    }
    // The dialog's save has already broadcast to every screen; this screen
    // refreshes itself once more so the edit shows even without a shell.
    if (dialog_opener_for(body_).open_transaction_dialog(parent_area(), db(), transaction, &localization())) {
        refresh();
    }
}

void PaymentsScreen::delete_transaction()
{
    ensure_alive();
    const std::optional<std::int64_t> id = selected_id();
    if (!id) {
        return;
    }
    if (!interactor_for(body_).ask_yes_no(
            body_, t(QStringLiteral("confirm"), QStringLiteral("Potvrda")),
            t(QStringLiteral("confirm_delete_transaction"),
              QStringLiteral("Da li ste sigurni da želite da obrišete ovu transakciju?")))) {
        return;
    }
    db().delete_transaction(*id);
    refresh();
}

} // namespace tillwise
