/*
 * Builds and drives the payments screen: a top bar with search, period and statement import, a
 * filter card with totals and CSV export, the transaction list, a row of status actions and a
 * details pane. Each refresh turns the filter controls into a TransactionFilter, streams the
 * matching records into a compact row source the table model reads, sums the default-currency
 * total, and clears the selection and details. Choosing a row reads that transaction afresh from
 * the store to fill the details pane. Data-changing actions go through run_data_action or the
 * shared status helpers, and several rely on the data file's signal for the refresh that follows.
 */
#include "ui/payments/payments_screen.h"

#include "app/busy_cursor.h"
#include "app/interactor.h"
#include "app/services.h"
#include "bank/csv_writer.h"
#include "dialogs/dialogs.h"
#include "dialogs/rule_words.h"
#include "i18n/currency_manager.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "theme/theme.h"
#include "theme/widget_sheets.h"
#include "ui/common/csv_export.h"
#include "ui/common/screen_common.h"
#include "ui/payments/list_export.h"
#include "ui/statements/partial_payment_dialog.h"
#include "ui/statements/statement_import.h"
#include "ui/statements/statement_review_dialog.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tillwise {

// The text-format property that heading_format sets to kHeadingTag, one slot above Qt's first user
// property, so heading runs in the details text carry a mark plain runs lack.
const int PaymentsScreen::kTextTagProperty = QTextFormat::UserProperty + 1;

namespace {

const QString kHeadingTag = QStringLiteral("heading");

// Treats an absent value and an empty one alike: both give `fallback`. Example: a partner name of
// "" shows as the fallback, just as a missing name does.
QString text_or(const std::optional<QString>& value, const QString& fallback)
{
    return value.has_value() && !value->isEmpty() ? *value : fallback;
}

// The same test text_or makes, as a yes/no answer: present and not empty.
bool has_text(const std::optional<QString>& value)
{
    return value.has_value() && !value->isEmpty();
}

// The listed transactions, compact: a text that repeats down a long list
// (dates, partner and category names, descriptions, currencies) is held once,
// and a cell's text is made when a view asks for it. The rows grow in blocks
// (a deque), so a long list never holds two copies of itself while it grows.
// Fifty thousand rows then cost a few megabytes and no formatting until they
// are scrolled to.
class ListedRows final : public TransactionTableModel::RowSource {
public:
    // Formats the two direction texts and four status texts once per refresh. raw() indexes these
    // arrays by each enum's integer value, so every value must stay below the array size, 2 and 4.
    explicit ListedRows(const Localization& localization)
    {
        for (const Direction direction : {Direction::incoming, Direction::outgoing}) {
            direction_texts_[static_cast<int>(direction)] = direction_text(direction, localization);
        }
        for (const Status status : {Status::planned, Status::paid, Status::received, Status::overdue}) {
            status_texts_[static_cast<int>(status)] = status_text(status, localization);
        }
    }

    // Copies one record into a fixed-size Entry and keeps nothing of the record itself. Every text
    // is replaced by its index in texts_, so a partner named on thousands of rows is stored once.
    void add(TransactionRecord& record)
    {
        Entry entry;
        entry.id = record.id;
        entry.cents = record.amount.cents();
        // The due date is interned like the names, because many rows share a date.
        entry.due_date = intern(record.due_date);
        // Names as stored (empty when none): the list shows a dash for them,
        // a copied-out list leaves the cell empty.
        entry.partner = intern(text_or(record.partner_name, QString()));
        entry.category = intern(text_or(record.category_name, QString()));
        // The description follows the same rule as the names above: absent and empty both become
        // "".
        entry.description = intern(has_text(record.description) ? *record.description : QString());
        entry.currency = intern(record.currency);
        entry.direction = record.direction;
        entry.status = record.status;
        // The version travels with the row so line_of can hand back the row as it was listed.
        entry.version = record.version;
        entries_.push_back(entry);
    }

    // Looks up a row by id with a linear scan, so the cost grows with the list; an id that is not
    // listed gives nullopt. The texts stored as "" by add come back out as absent, and the
    // category is left unset in the line.
    std::optional<TransactionLine> line_of(std::int64_t id) const override
    {
        const auto found =
            std::find_if(entries_.begin(), entries_.end(), [id](const Entry& entry) { return entry.id == id; });
        if (found == entries_.end()) {
            return std::nullopt;
        }
        // Empty strings were stored for absent values, so they turn back into nullopt here.
        const auto absent_if_empty = [](const QString& text) {
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        TransactionLine line;
        line.id = found->id;
        line.due_date = texts_[found->due_date];
        line.direction = found->direction;
        line.currency = texts_[found->currency];
        line.amount = money_of(*found);
        line.status = found->status;
        line.description = absent_if_empty(texts_[found->description]);
        line.partner_name = absent_if_empty(texts_[found->partner]);
        line.version = found->version;
        return line;
    }

    // The volume of the rows in `currency`, in list order, and their count.
    std::pair<Money, int> total_in(const QString& currency) const
    {
        // Compares interned indices instead of strings: one hash lookup for the currency, then an
        // integer comparison per row. A currency that no listed row uses was never interned and
        // gives 0 with a count of 0.
        const auto found = text_index_.constFind(currency);
        Money total = Money::from_cents(0, currency);
        int count = 0;
        if (found != text_index_.constEnd()) {
            for (const Entry& entry : entries_) {
                if (entry.currency == *found) {
                    // Direction is not looked at, so inflows and outflows both add. Example: an
                    // incoming 150.00 and an outgoing 40.00 give a total of 190.00 and a count of
                    // 2.
                    total += Money::from_cents(entry.cents);
                    ++count;
                }
            }
        }
        return {total, count};
    }

    // The number of rows the view can ask for; each accessor below takes a row in [0, size()).
    int size() const override { return static_cast<int>(entries_.size()); }
    QString id(int row) const override { return QString::number(at(row).id); }
    Status status(int row) const override { return at(row).status; }
    Money amount(int row) const override { return money_of(at(row)); }
    // The display text. The three name columns show a dash when empty; every other column falls
    // through to raw(), which keeps the empty text as it is.
    QString cell(int row, int column) const override
    {
        switch (column) {
        case PaymentsScreen::partner_column:
        case PaymentsScreen::description_column:
        case PaymentsScreen::category_column: {
            const QString& text = name(row, column);
            // The dash lives only in the displayed text, so an empty name never counts as the
            // literal "-" in stored or copied-out values.
            return text.isEmpty() ? dash_ : text;
        }
        default:
            return raw(row, column);
        }
    }
    // The unformatted text per column. Date and names are the interned strings, type and status
    // are the texts prepared in the constructor, and the amount is the grouped format of the row's
    // Money.
    QString raw(int row, int column) const override
    {
        const Entry& entry = at(row);
        switch (column) {
        case PaymentsScreen::date_column:
            return texts_[entry.due_date];
        case PaymentsScreen::partner_column:
        case PaymentsScreen::description_column:
        case PaymentsScreen::category_column:
            return name(row, column);
        case PaymentsScreen::type_column:
            return direction_texts_[static_cast<int>(entry.direction)];
        case PaymentsScreen::amount_column:
            return money_of(entry).format_grouped();
        case PaymentsScreen::status_column:
            return status_texts_[static_cast<int>(entry.status)];
        default:
            // Any column this source does not know gives an empty string rather than failing.
            return {};
        }
    }
    QString currency(int row) const override { return texts_[at(row).currency]; }
    std::optional<Direction> direction(int row) const override { return at(row).direction; }

private:
    // One listed row in a fixed-size record. The texts are indices into texts_, and the two enums
    // are packed into 8-bit fields to keep the record small.
    struct Entry {
        std::int64_t id = 0;
        std::int64_t cents = 0; // the amount, in the row's currency (kept small: lists run to 100,000 rows)
        int due_date = 0; // the texts below, by index
        int partner = 0;
        int category = 0;
        int description = 0;
        int currency = 0;
        // The 8-bit fields hold the enum values that index the text arrays: 0–1 for direction and
        // 0–3 for status.
        Direction direction : 8 = Direction::incoming;
        Status status : 8 = Status::planned;
        std::int64_t version = 0; // see TransactionRecord::version
    };
    // Compilation fails if a new field pushes an Entry past 48 bytes, which keeps the cost per row
    // bounded on long lists.
    static_assert(sizeof(Entry) <= 48);

    // There is no bounds check here: the row must be in [0, size()), as the model asks only for
    // rows it reported.
    const Entry& at(int row) const { return entries_[static_cast<std::size_t>(row)]; }
    // The Money is rebuilt from the stored cents and the interned currency each time it is asked
    // for; nothing formatted is cached.
    Money money_of(const Entry& entry) const { return Money::from_cents(entry.cents, texts_[entry.currency]); }

    // Any column other than description or partner gives the category text, so callers must pass
    // only the three name columns.
    const QString& name(int row, int column) const
    {
        const Entry& entry = at(row);
        switch (column) {
        case PaymentsScreen::description_column:
            return texts_[entry.description];
        case PaymentsScreen::partner_column:
            return texts_[entry.partner];
        // The category is the default case, which covers category_column as well as any other
        // column passed in by mistake.
        default:
            return texts_[entry.category];
        }
    }

    // Returns the index of an equal text already held, otherwise appends the text. Example:
    // interning "x", "y", "x" returns 0, 1, 0 and holds two strings. The empty string is interned
    // like any other text.
    int intern(const QString& text)
    {
        const auto found = text_index_.constFind(text);
        if (found != text_index_.constEnd()) {
            return *found;
        }
        // The new index is the current size, taken before the push, so texts_[index] is the text
        // just added.
        const int index = static_cast<int>(texts_.size());
        texts_.push_back(text);
        text_index_.insert(text, index);
        return index;
    }

    // The placeholder that cell() shows for an empty name.
    const QString dash_ = QStringLiteral("-");
    QString direction_texts_[2];
    QString status_texts_[4];
    std::deque<Entry> entries_;
    std::deque<QString> texts_;
    QHash<QString, int> text_index_;
};

// A bold 10-point plain font, tagged with kHeadingTag under kTextTagProperty. A new format is
// built on each call.
QTextCharFormat heading_format()
{
    QTextCharFormat format;
    format.setFont(plain_font_with_fallbacks(10, true));
    // The tag lets heading runs be recognised in the document by this property, independently of
    // their font.
    format.setProperty(PaymentsScreen::kTextTagProperty, kHeadingTag);
    return format;
}

} // namespace

// The order of calls matters. The top bar must exist before the body, because refresh reads its
// search entry and period list. apply_text_theme needs the details text built by the body. refresh
// runs last, once every filter control and the model exist.
PaymentsScreen::PaymentsScreen(Database& db, Localization& localization, Services& services, QWidget* parent)
    : Screen(db, localization, services, parent)
{
    // Creates the search entry and period list that get_filters reads.
    create_top_bar();
    create_payments_screen();
    apply_text_theme();
    // The first listing, built with every filter on its first choice.
    refresh();
}

PaymentsScreen::~PaymentsScreen() = default;

void PaymentsScreen::create_top_bar()
{
    // Read once: the top bar keeps showing the currency it was built with.
    const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
    // The bar is placed in the screen's top area, and its widgets are kept as members for the
    // slots below and for get_filters.
    SearchPeriodBar bar = build_search_period_bar(top_bar_area(), localization(), currency, 10);
    top_bar_frame_ = bar.frame;
    search_entry_ = bar.search_entry;
    period_combo_ = bar.period_combo;
    currency_label_ = bar.currency_label;
    new_entry_button_ = bar.new_entry_button;

    // Every key release refreshes the list, so the search narrows while the person types.
    on_key_release(search_entry_, [this] { refresh(); });
    // A period choice drops any date range another page asked for. get_filters prefers a stored
    // range over the period, so without this step the new period would have no effect.
    connect(period_combo_, &QComboBox::activated, this, [this] {
        clear_date_range();
        refresh();
    });
    // A new entry opens the transaction dialog; the list itself is refreshed later by the data
    // file's signal.
    connect(new_entry_button_, &QPushButton::clicked, this, &PaymentsScreen::new_transaction);

    // Beside "new entry": a bank statement is about the whole list, not a row.
    // One button imports; its arrow holds the history of past imports.
    auto* row = static_cast<QHBoxLayout*>(top_bar_frame_->layout());
    // The statement button is parented to the bar's frame and so lives as long as the bar.
    statement_button_ = new QToolButton(top_bar_frame_);
    statement_button_->setText(t(QStringLiteral("statement_import_button")));
    statement_button_->setToolTip(t(QStringLiteral("statement_import_hint")));
    statement_button_->setAccessibleDescription(t(QStringLiteral("statement_import_hint")));
    statement_button_->setPopupMode(QToolButton::MenuButtonPopup);
    // Matches the height of the new-entry button, so the two buttons line up in the row.
    statement_button_->setFixedHeight(new_entry_button_->sizeHint().height());
    auto* statement_menu = new QMenu(statement_button_);
    // The menu's only action opens the history of past imports.
    import_history_action_ = statement_menu->addAction(t(QStringLiteral("stmt_history")));
    statement_button_->setMenu(statement_menu);
    // The button is inserted at the new-entry button's index, which moves new entry one place
    // right. The spacing at at+1 then falls between the two buttons: 10 in all.
    const int at = row->indexOf(new_entry_button_);
    row->insertWidget(at, statement_button_);
    row->insertSpacing(at + 1, 5 + 5);
    // Clicking the main part of the button imports a statement; the arrow beside it opens the menu
    // instead.
    connect(statement_button_, &QToolButton::clicked, this, &PaymentsScreen::import_statement);
    connect(import_history_action_, &QAction::triggered, this, &PaymentsScreen::show_import_history);
}

// Lays out the list column (filters, list, actions) on the left and the details holder on the
// right, all inside body_.
void PaymentsScreen::create_payments_screen()
{
    body_ = new QWidget(parent_area());
    // The stretch factor of 1 lets the body take the space in the parent area that the top bar
    // leaves free.
    place_in_area(parent_area(), body_, 1);
    auto* main_layout = new QHBoxLayout(body_);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    auto* left = new QWidget(body_);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(0);
    // Only the left column stretches, so any extra width goes to the list and not to the details
    // pane.
    main_layout->addWidget(left, 1);

    left_layout->addWidget(create_filter_panel(left));
    left_layout->addSpacing(10);
    left_layout->addWidget(create_list(left), 1);
    left_layout->addSpacing(10);
    left_layout->addWidget(create_action_row(left));
    left_layout->addSpacing(10);
    // Until a row is chosen the pane has nothing to say: its width goes to
    // the list, whose names then read whole.
    details_holder_ = new QWidget(body_);
    auto* holder_layout = new QHBoxLayout(details_holder_);
    // The 15 of left margin separates the pane from the list beside it.
    holder_layout->setContentsMargins(5 + 10, 0, 0, 0);
    holder_layout->addWidget(create_details_pane(details_holder_));
    // The holder is added without stretch, so it takes only the pane's fixed 300 of width.
    main_layout->addWidget(details_holder_);
    // The holder stays hidden until on_select finds a transaction for the selected row, and
    // refresh hides it again.
    details_holder_->hide();
}

namespace {

// An empty row with a horizontal layout that has no margins or spacing. add_filter and the panel
// code cast layout() back to QHBoxLayout, so the layout must stay horizontal.
QWidget* plain_row(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return row;
}

// Label and list, each with 5 of spacing on both sides.
QComboBox* add_filter(QWidget* row, const QString& caption, const std::vector<std::pair<QString, QVariant>>& options)
{
    // The cast relies on the row having been made by plain_row.
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    auto* label = new QLabel(caption + QStringLiteral(":"), row);
    auto* combo = new QComboBox(row);
    combo->setEditable(false);
    for (const auto& [text, value] : options) {
        combo->addItem(text, value);
    }
    // Every call here lists "all", which has empty data, first, so a new filter starts out
    // narrowing nothing.
    combo->setCurrentIndex(0);
    // A width of 15 characters for every filter list keeps the two rows aligned, whatever the
    // option texts are.
    combo->setFixedWidth(character_width(combo, 15));
    // Makes the label's mnemonic move focus to the list, and ties the caption to it for
    // accessibility.
    label->setBuddy(combo);
    combo->setAccessibleName(caption);
    layout->addSpacing(5);
    layout->addWidget(label);
    layout->addSpacing(10);
    layout->addWidget(combo);
    layout->addSpacing(5);
    return combo;
}

// Choices are stored as plain ints in the item data, and chosen<Choice>() casts them back.
QVariant value_of(StatusChoice choice)
{
    return static_cast<int>(choice);
}

QVariant value_of(DueChoice choice)
{
    return static_cast<int>(choice);
}

} // namespace

// The panel stacks two rows of filter lists, a date-range row that stays hidden until needed, and
// the totals row. Each filter list refreshes the list when chosen.
QWidget* PaymentsScreen::create_filter_panel(QWidget* parent)
{
    auto* filters = new QFrame(parent);
    set_style_role(filters, QStringLiteral("Card"));
    auto* filters_layout = new QVBoxLayout(filters);
    filters_layout->setContentsMargins(12, 12, 12, 12);
    filters_layout->setSpacing(0);

    filters_title_ = new QLabel(t(QStringLiteral("filters")), filters);
    set_style_role(filters_title_, QStringLiteral("CardTitle"));
    filters_layout->addWidget(filters_title_, 0, Qt::AlignLeft);
    filters_layout->addSpacing(10);

    // "All" carries no value: an empty item data means no narrowing.
    const QString all = t(QStringLiteral("all"));
    QWidget* first_row = plain_row(filters);
    // The item data is the Direction's integer value, which get_filters reads back with
    // chosen<Direction>.
    type_combo_ = add_filter(first_row, t(QStringLiteral("type")),
                             {{all, QVariant()},
                              {t(QStringLiteral("incomes")), static_cast<int>(Direction::incoming)},
                              {t(QStringLiteral("outcomes")), static_cast<int>(Direction::outgoing)}});
    status_combo_ = add_filter(
        first_row, t(QStringLiteral("status")),
        {{all, QVariant()},
         {t(QStringLiteral("planned")), value_of(StatusChoice::planned)},
         {t(QStringLiteral("paid")), value_of(StatusChoice::paid)},
         {t(QStringLiteral("received")), value_of(StatusChoice::received)},
         {t(QStringLiteral("not_paid")), value_of(StatusChoice::not_paid)},
         {t(QStringLiteral("not_received")), value_of(StatusChoice::not_received)},
         {t(QStringLiteral("overdue")), value_of(StatusChoice::overdue)}});
    // The trailing stretch keeps the filters packed to the left as the panel widens.
    static_cast<QHBoxLayout*>(first_row->layout())->addStretch(1);

    // The option lists of categories and partners are read once: names added
    // later appear when the screen is next built.
    // A text of its own: some languages agree "all" with the word for categories.
    std::vector<std::pair<QString, QVariant>> categories{{t(QStringLiteral("all_categories")), QVariant()}};
    // Category ids are stored as qlonglong item data. get_filters checks the chosen id against the
    // current categories before using it.
    for (const CategoryRecord& category : db().get_categories()) {
        categories.emplace_back(category.name, QVariant::fromValue<qlonglong>(category.id));
    }
    // Partners use the shared "all" text, unlike categories, which have their own.
    std::vector<std::pair<QString, QVariant>> partners{{all, QVariant()}};
    for (const PartnerRecord& partner : db().get_partners()) {
        partners.emplace_back(partner.name, QVariant::fromValue<qlonglong>(partner.id));
    }

    QWidget* second_row = plain_row(filters);
    // A due choice sets dates, or the overdue status, in narrow_by_due; it is used only while no
    // date range is stored.
    due_filter_combo_ = add_filter(
        second_row, t(QStringLiteral("due_date")),
        {{all, QVariant()},
         {t(QStringLiteral("overdue")), value_of(DueChoice::overdue)},
         {t(QStringLiteral("today")), value_of(DueChoice::today)},
         {t(QStringLiteral("days_7")), value_of(DueChoice::days_7)},
         {t(QStringLiteral("days_30_filter")), value_of(DueChoice::days_30)}});
    category_combo_ = add_filter(second_row, t(QStringLiteral("category")), categories);
    partner_combo_ = add_filter(second_row, t(QStringLiteral("partner")), partners);
    static_cast<QHBoxLayout*>(second_row->layout())->addStretch(1);
    // A due date chosen here replaces a stretch another page asked for (this
    // runs before the refresh below, which is connected after it).
    connect(due_filter_combo_, &QComboBox::activated, this, [this] { clear_date_range(); });
    // The refresh connections are made after the clear_date_range one above, and Qt calls slots in
    // connection order, so a due choice first drops the range and then lists.
    for (QComboBox* combo : {type_combo_, status_combo_, due_filter_combo_, category_combo_, partner_combo_}) {
        connect(combo, &QComboBox::activated, this, [this] { refresh(); });
    }

    // Holds the "due between" text and its clear button that open_with fills in; the row is hidden
    // while no range is stored.
    date_range_row_ = plain_row(filters);
    auto* range_layout = static_cast<QHBoxLayout*>(date_range_row_->layout());
    date_range_label_ = new QLabel(date_range_row_);
    clear_date_range_button_ = new QPushButton(t(QStringLiteral("all_dates")), date_range_row_);
    range_layout->addSpacing(5);
    range_layout->addWidget(date_range_label_);
    range_layout->addSpacing(10);
    range_layout->addWidget(clear_date_range_button_);
    range_layout->addStretch(1);
    // Hidden by default: the range row appears only when another page asks for a date span.
    date_range_row_->hide();
    // Clearing the range hands the choice back to the due and period filters;
    // refresh_or_show_error then lists again.
    connect(clear_date_range_button_, &QPushButton::clicked, this, [this] {
        clear_date_range();
        refresh_or_show_error();
    });

    filters_layout->addSpacing(5);
    filters_layout->addWidget(first_row);
    filters_layout->addSpacing(5 + 5);
    filters_layout->addWidget(second_row);
    // The top margin of 5 applies inside the row, so no gap remains when the row is hidden.
    date_range_row_->setContentsMargins(0, 5, 0, 0);
    filters_layout->addWidget(date_range_row_);
    filters_layout->addSpacing(5 + 10);
    // The totals row sits under the filters, and refresh fills it.
    filters_layout->addWidget(create_totals_row(filters));
    return filters;
}

QWidget* PaymentsScreen::create_totals_row(QWidget* parent)
{
    QWidget* totals = plain_row(parent);
    auto* totals_layout = static_cast<QHBoxLayout*>(totals->layout());
    auto* total_caption =
        new QLabel(t(QStringLiteral("total")) + QStringLiteral(":"), totals);
    // The "0" texts are placeholders until the first refresh sets the total and the count.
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
    // The export copies out what the totals add up: the rows listed. The top
    // bar has no room for it at the window's smallest width.
    export_button_ = new QPushButton(t(QStringLiteral("export_csv")), totals);
    totals_layout->addWidget(export_button_);
    totals_layout->addSpacing(5);
    // The export writes the rows the list shows, in their on-screen order and columns, through
    // write_shown_list.
    connect(export_button_, &QPushButton::clicked, this, &PaymentsScreen::export_list);
    return totals;
}

QWidget* PaymentsScreen::create_list(QWidget* parent)
{
    auto* list_frame = new QFrame(parent);
    auto* list_layout = new QVBoxLayout(list_frame);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);

    // The numbers in list_columns_ below are positions in this vector: 0 date, 1 partner, 2
    // description, 3 category, 4 direction, 5 amount, 6 status. The headings must follow the same
    // order, so a reorder here means renumbering both.
    const std::vector<ListColumn> columns{ListColumn::date,      ListColumn::partner, ListColumn::description,
                                          ListColumn::category,  ListColumn::direction, ListColumn::amount,
                                          ListColumn::status};
    const QStringList headings{t(QStringLiteral("due_date_header")),
                               t(QStringLiteral("partner")),
                               t(QStringLiteral("description")),
                               t(QStringLiteral("category")),
                               t(QStringLiteral("type")),
                               t(QStringLiteral("amount")),
                               t(QStringLiteral("status"))};
    transactions_tree_ = new QTreeView(list_frame);
    // The model is parented to the tree and is destroyed with it.
    model_ = new TransactionTableModel(columns, headings, transactions_tree_);
    // Puts the model behind the tree with sorting enabled, so the headings sort the rows.
    show_sortable(transactions_tree_, model_);
    set_up_list_view(transactions_tree_, {});
    // The short columns always show their whole text and take no more than
    // it needs; partner, description and category take what is left, so the
    // status stays in sight.
    list_columns_ = {{{0, widest_date_texts(), 0},
                      {4, direction_texts(localization()), 0},
                      {5, {}, 0},
                      {6,
                       {t(QStringLiteral("planned")), t(QStringLiteral("paid")), t(QStringLiteral("received")),
                        t(QStringLiteral("overdue"))},
                       0}},
                     {1, 2, 3},
                     5};
    // This first fit runs on an empty model; refresh fits the columns again once rows have
    // arrived.
    fit_columns_to_rows(transactions_tree_, list_columns_, *model_);
    transactions_tree_->setAllColumnsShowFocus(true);
    // Scroll bars that are always shown keep the viewport width fixed as rows come and go, so the
    // fitted columns do not shift.
    transactions_tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transactions_tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transactions_tree_->setAccessibleName(t(QStringLiteral("payments")));
    list_layout->addWidget(transactions_tree_);
    // The zebra colours come from the services, so they follow the current theme.
    model_->set_zebra_colours(zebra_colours_for(services()));
    // Every change of selection, including the clear in refresh, runs on_select.
    connect(transactions_tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PaymentsScreen::on_select);
    return list_frame;
}

QWidget* PaymentsScreen::create_action_row(QWidget* parent)
{
    auto* actions = new QWidget(parent);
    auto* actions_layout = new QHBoxLayout(actions);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(0);

    // Each button after the first gets 6 of spacing before it, so the row has no leading gap.
    auto add_button = [&](const QString& text, bool primary, void (PaymentsScreen::*action)()) {
        auto* button = new QPushButton(text, actions);
        if (primary) {
            set_style_role(button, QStringLiteral("Primary"));
        }
        if (actions_layout->count() > 0) {
            // Narrower than elsewhere: six buttons share the row with the
            // details pane beside it.
            actions_layout->addSpacing(6);
        }
        actions_layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    // Paid and received use the primary style; the other buttons are plain.
    paid_button_ = add_button(QStringLiteral("✅ ") + t(QStringLiteral("paid")), true,
                              &PaymentsScreen::mark_as_paid);
    received_button_ = add_button(QStringLiteral("💰 ") + t(QStringLiteral("received")),
                                  true, &PaymentsScreen::mark_as_received);
    planned_button_ = add_button(QStringLiteral("📋 ") + t(QStringLiteral("planned")),
                                 false, &PaymentsScreen::mark_as_planned);
    // A partial payment needs exactly one open row, so the button starts disabled and on_select
    // turns it on.
    partial_button_ = add_button(t(QStringLiteral("stmt_partial")), false, &PaymentsScreen::add_partial_payment);
    partial_button_->setEnabled(false);
    edit_button_ = add_button(QStringLiteral("✏️ ") + t(QStringLiteral("edit")), false,
                              &PaymentsScreen::edit_transaction);
    delete_button_ = add_button(QStringLiteral("🗑 ") + t(QStringLiteral("delete")), false,
                                &PaymentsScreen::delete_transaction);
    actions_layout->addSpacing(5);
    actions_layout->addStretch(1);
    // Needs the edit and delete buttons, so it runs only after they have been created.
    add_list_keys();
    return actions;
}

void PaymentsScreen::add_list_keys()
{
    // Delete and Enter belong to the list: in the search entry Delete edits
    // the text, and a list that does not have the focus shows no selection to act on.
    const QKeySequence delete_key(Qt::Key_Delete);
    // The shortcut is parented to the tree. WidgetWithChildrenShortcut makes it fire only while
    // the focus is inside the list.
    auto* delete_shortcut = new QShortcut(delete_key, transactions_tree_);
    delete_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The key clicks the button instead of calling the slot, so it takes the same path as a mouse
    // click, including the button's enabled state.
    connect(delete_shortcut, &QShortcut::activated, delete_button_, &QPushButton::click);
    delete_button_->setToolTip(shortcut_tooltip(t(QStringLiteral("delete")), delete_key));
    // Both keys count: Return on the main keyboard and Enter on the keypad.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* edit_shortcut = new QShortcut(QKeySequence(key), transactions_tree_);
        edit_shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(edit_shortcut, &QShortcut::activated, edit_button_, &QPushButton::click);
    }
    // The tool tip names only Return, although Enter works as well.
    edit_button_->setToolTip(
        shortcut_tooltip(t(QStringLiteral("edit")), QKeySequence(Qt::Key_Return)));
    // A double-click on empty space gives an invalid index and is ignored; a double-click on a row
    // opens the same edit as the button. edit_button_ is the context object, so the connection
    // ends with the button.
    connect(transactions_tree_, &QAbstractItemView::doubleClicked, edit_button_, [this](const QModelIndex& index) {
        if (index.isValid()) {
            edit_button_->click();
        }
    });
}

QWidget* PaymentsScreen::create_details_pane(QWidget* parent)
{
    details_pane_ = new QFrame(parent);
    set_style_role(details_pane_, QStringLiteral("Card"));
    // The pane's width is fixed at 300, and the list takes everything else.
    details_pane_->setFixedWidth(300);
    auto* details_layout = new QVBoxLayout(details_pane_);
    details_layout->setContentsMargins(12, 12, 12, 12);
    details_layout->setSpacing(0);

    details_title_ = new QLabel(t(QStringLiteral("details")), details_pane_);
    set_style_role(details_title_, QStringLiteral("CardTitle"));
    details_layout->addWidget(details_title_, 0, Qt::AlignLeft);
    details_layout->addSpacing(10);

    auto* text_frame = new QFrame(details_pane_);
    auto* text_layout = new QVBoxLayout(text_frame);
    text_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->addWidget(text_frame, 1);

    details_text_ = new QTextEdit(text_frame);
    details_text_->setReadOnly(true);
    // Plain text only: details_text_ is filled through a cursor with explicit formats.
    details_text_->setAcceptRichText(false);
    details_text_->setLineWrapMode(QTextEdit::WidgetWidth);
    details_text_->setWordWrapMode(QTextOption::WordWrap);
    details_text_->setFont(interface_font(10));
    details_text_->setFrameShape(QFrame::NoFrame);
    // The "details" title acts as the label for the text box.
    details_title_->setBuddy(details_text_);
    details_text_->setAccessibleName(t(QStringLiteral("details")));
    text_layout->addWidget(details_text_);
    return details_pane_;
}

// Lets the services style the details text. When no hook is set the text keeps its default style;
// a hook that throws anything leaves the plain pane sheet instead.
void PaymentsScreen::apply_text_theme()
{
    const TextThemeHook& hook = services().text_theme_hook();
    if (!hook) {
        return;
    }
    // Any exception from the hook is caught, so a failing theme never stops the screen from being
    // built.
    try {
        hook(details_text_);
    } catch (...) {
        details_text_->setStyleSheet(plain_text_pane_sheet());
    }
}

namespace {

// Reads the current item's data as an int. The "all" items hold an empty QVariant, for which toInt
// reports failure, so they give nullopt, which means no narrowing.
template <typename Choice> std::optional<Choice> chosen(const QComboBox* combo)
{
    bool ok = false;
    const int value = combo->currentData().toInt(&ok);
    // The cast is unchecked: the int must be one the option lists above stored for that Choice.
    return ok ? std::optional<Choice>(static_cast<Choice>(value)) : std::nullopt;
}

// Four choices set a status. not_paid and not_received also set the direction, which replaces
// whatever the type filter chose. Example: type "incomes" together with "not paid" ends up listing
// outgoing rows that are not paid.
void narrow_by_status(TransactionFilter& filter, StatusChoice status)
{
    switch (status) {
    case StatusChoice::planned:
        filter.status = Status::planned;
        break;
    case StatusChoice::paid:
        filter.status = Status::paid;
        break;
    case StatusChoice::received:
        filter.status = Status::received;
        break;
    case StatusChoice::overdue:
        filter.status = Status::overdue;
        break;
    // not_paid lists outgoing rows whose status is anything but paid.
    case StatusChoice::not_paid:
        filter.direction = Direction::outgoing;
        filter.status_not = Status::paid;
        break;
    case StatusChoice::not_received:
        filter.direction = Direction::incoming;
        filter.status_not = Status::received;
        break;
    }
}

// Overdue narrows by status and replaces any status the status filter set. The other choices set a
// date span that starts today.
void narrow_by_due(TransactionFilter& filter, DueChoice due, const QDate& today)
{
    switch (due) {
    // The overdue status replaces, say, a "planned" status chosen in the status filter.
    case DueChoice::overdue:
        filter.status = Status::overdue;
        break;
    // For "today", from and to are the same day.
    case DueChoice::today:
        filter.date_from = dates::to_text(today);
        filter.date_to = dates::to_text(today);
        break;
    // Runs from today to seven days ahead, both given as date text.
    case DueChoice::days_7:
        filter.date_from = dates::to_text(today);
        filter.date_to = dates::plus_days(today, 7);
        break;
    case DueChoice::days_30:
        filter.date_from = dates::to_text(today);
        filter.date_to = dates::plus_days(today, 30);
        break;
    }
}

} // namespace

// Turns the period list's choice into dates when neither a date range nor a due choice applies.
// The three fixed choices look back to today; custom looks forward by the stored soon_days; none
// sets no dates.
void PaymentsScreen::narrow_by_period(TransactionFilter& filter, const QDate& today) const
{
    // The list looks back here: 30 and 90 days end today.
    switch (chosen_period(period_combo_)) {
    // This month runs from the first day of today's month to its last day.
    case PeriodOption::this_month:
        filter.date_from = dates::to_text(dates::first_of_month(today));
        filter.date_to = dates::to_text(dates::last_of_month(today));
        break;
    // Thirty days back from today, through today.
    case PeriodOption::days_30:
        filter.date_from = dates::plus_days(today, -30);
        filter.date_to = dates::to_text(today);
        break;
    case PeriodOption::days_90:
        filter.date_from = dates::plus_days(today, -90);
        filter.date_to = dates::to_text(today);
        break;
    // Custom looks ahead by a number of days read from the settings, not back like the other
    // periods.
    case PeriodOption::custom: {
        // The setting is read on every refresh; "7" is used when it is missing.
        const QString stored = db().get_setting(QStringLiteral("soon_days"), QStringLiteral("7"));
        const std::optional<long long> days = numbers::parse_whole_number(stored);
        // Text that is not a whole number throws ConversionError out of get_filters and so out of
        // refresh.
        if (!days) {
            throw ConversionError("soon_days is not a whole number: " + stored.toStdString());
        }
        filter.date_from = dates::to_text(today);
        // The stored number is clamped to ±1,000,000 before the cast to int, so a huge value
        // cannot overflow. Example: "14" gives today through today plus 14 days.
        filter.date_to = dates::plus_days(today, static_cast<int>(std::clamp<long long>(*days, -1000000, 1000000)));
        break;
    }
    // With no period, the date filter stays open at both ends.
    case PeriodOption::none:
        break;
    }
}

// Shows the rows due within a span another page asks for. The stored request takes precedence over
// the due and period filters until it is cleared.
void PaymentsScreen::open_with(const ScreenRequest& request)
{
    // A request without any dates changes nothing, not even the list.
    if (!request.date_from && !request.date_to) {
        return;
    }
    // Stored before the label is set and the list refreshed, because get_filters reads it.
    date_range_ = request;
    // A missing end of the span shows as empty text in the label.
    date_range_label_->setText(t(QStringLiteral("due_between"), request.date_from.value_or(QString()),
                                 request.date_to.value_or(QString())));
    date_range_row_->show();
    refresh_or_show_error();
}

// Drops the requested span and hides its row. The null check allows a call before the filter panel
// has been built.
void PaymentsScreen::clear_date_range()
{
    date_range_.reset();
    // date_range_row_ exists only once create_filter_panel has run.
    if (date_range_row_ != nullptr) {
        date_range_row_->hide();
    }
}

// Builds the store query from the controls. The status is narrowed after the direction is set, so
// not_paid and not_received win over the type. For dates, a requested span beats a due choice,
// which beats the period.
TransactionFilter PaymentsScreen::get_filters() const
{
    TransactionFilter filter;
    const QDate today = clock::today();

    // nullopt for "all", otherwise the chosen Direction.
    filter.direction = chosen<Direction>(type_combo_);
    // Runs after the direction is set, so a narrowed direction overwrites the type choice.
    if (const auto status = chosen<StatusChoice>(status_combo_)) {
        narrow_by_status(filter, *status);
    }
    // Both ends are taken as given; either may be absent.
    if (date_range_) {
        filter.date_from = date_range_->date_from;
        filter.date_to = date_range_->date_to;
    } else if (const auto due = chosen<DueChoice>(due_filter_combo_)) {
        narrow_by_due(filter, *due, today);
    } else {
        // Reached only when neither a span nor a due choice applies.
        narrow_by_period(filter, today);
    }
    // A partner or category deleted since the screen was built narrows nothing.
    filter.category_id = chosen_existing_id(category_combo_, [this] { return db().get_categories(); });
    filter.partner_id = chosen_existing_id(partner_combo_, [this] { return db().get_partners(); });

    // The search text is passed as typed, without trimming.
    const QString search = search_entry_->text();
    // Empty text leaves the search unset rather than searching for "".
    if (!search.isEmpty()) {
        filter.search = search;
    }
    return filter;
}

// Rebuilds the list from the store and resets the selection, details and partial button. The model
// is emptied first, so if building the filter or reading the store throws, the list shows nothing
// rather than rows for the old filters.
void PaymentsScreen::refresh()
{
    // Clearing now means that a failure further down leaves an empty list.
    model_->set_rows({});

    // The row source is filled while the model has none; once filled, the model takes ownership of
    // it.
    auto rows = std::make_unique<ListedRows>(localization());
    // Each matching record is compacted as it is read; get_filters may throw, before any row is
    // read.
    db().for_each_transaction(get_filters(), [&](TransactionRecord& record) { rows->add(record); });

    // The total is the volume of the listed default-currency transactions,
    // incoming and outgoing alike; other currencies are listed but not added.
    try {
        // Read on every refresh, unlike the top bar's currency label, so the total follows a
        // changed default at once.
        const QString currency = db().get_setting(QStringLiteral("default_currency"), QStringLiteral("RSD"));
        const auto [total, count] = rows->total_in(currency);
        // Formats the total for the currency; a failure here or in total_in is caught below.
        const QString total_text = CurrencyManager::format_amount(total, currency);
        total_label_->setText(total_text);
        count_label_->setText(QStringLiteral("(%1)").arg(count));
    } catch (const std::exception&) {
        // A failed total must not cost the user the list: the old totals stay.
    }

    // After this move `rows` is empty, so the total must be worked out before it.
    model_->set_source(std::move(rows));
    // Widths are fitted to the new rows, so the fixed columns show their whole text.
    fit_columns_to_rows(transactions_tree_, list_columns_, *model_);
    // Status colours are reapplied after each new source, from the current services.
    model_->set_status_colours(status_colours_for(services()));

    // Old selections may refer to rows that are gone. The clear triggers on_select, which hides
    // the pane, and the steps below do the same in any case.
    transactions_tree_->selectionModel()->clear();
    details_text_->clear();
    details_holder_->hide();
    partial_button_->setEnabled(false);
}

// Shows the details of the selected transaction, read afresh from the store. A missing selection,
// or a row already deleted from the store, hides the pane instead.
void PaymentsScreen::on_select()
{
    // The button is disabled first, so every early return leaves it off.
    partial_button_->setEnabled(false);
    const std::optional<std::int64_t> id = selected_id();
    // With no row chosen the pane hides, and the list gets back its width.
    if (!id) {
        details_holder_->hide();
        return;
    }
    // The store is read again instead of the listed row, because the pane shows fields the list
    // does not hold: partner contact, notes, payment parts and series.
    const std::optional<TransactionRecord> transaction = db().get_transaction_by_id(*id);
    if (!transaction) {
        details_holder_->hide();
        return;
    }
    // Shown before the text is written; the partial button is enabled only for an open row chosen
    // alone.
    details_holder_->show();
    // A part is taken from one open payment at a time.
    partial_button_->setEnabled(!is_settled(transaction->status) &&
                                transactions_tree_->selectionModel()->selectedRows().size() == 1);
    // The partner is found by a linear scan of all partners. With no partner id, or an id no
    // longer found, contact details are left out.
    std::optional<PartnerRecord> partner;
    if (transaction->partner_id) {
        for (PartnerRecord& record : db().get_partners()) {
            if (record.id == *transaction->partner_id) {
                partner = std::move(record);
                break;
            }
        }
    }
    // The text is rebuilt in full on each selection; the cursor appends at the end.
    details_text_->clear();
    QTextCursor cursor(details_text_->document());
    cursor.movePosition(QTextCursor::End);
    write_partner_details(cursor, *transaction, partner);
    write_transaction_details(cursor, *transaction);
}

// Writes the partner heading and name, with "N/A" when the transaction has none. Phone, email and
// note follow only when the partner record was found and the field has text.
void PaymentsScreen::write_partner_details(QTextCursor& cursor, const TransactionRecord& transaction,
                                           const std::optional<PartnerRecord>& partner) const
{
    const QTextCharFormat plain;
    const QString nl = QStringLiteral("\n");
    const QString sep = QStringLiteral(": ");
    cursor.insertText(t(QStringLiteral("partner")) + nl, heading_format());
    // The name comes from the transaction, so it shows even when the partner record was not found.
    cursor.insertText(text_or(transaction.partner_name, QStringLiteral("N/A")) + nl + nl, plain);
    if (partner) {
        if (has_text(partner->phone)) {
            cursor.insertText(t(QStringLiteral("phone")) + sep + *partner->phone + nl, plain);
        }
        if (has_text(partner->email)) {
            cursor.insertText(t(QStringLiteral("email")) + sep + *partner->email + nl, plain);
        }
        if (has_text(partner->note)) {
            cursor.insertText(nl + t(QStringLiteral("note")) + QStringLiteral(":\n") + *partner->note + nl, plain);
        }
    }
    // A blank line separates the partner section from the transaction section.
    cursor.insertText(nl, plain);
}

// Writes the transaction heading and its fields. The paid date, the payment parts, the series rule
// and the note appear only when present; the series line needs both the link and the series it
// names.
void PaymentsScreen::write_transaction_details(QTextCursor& cursor, const TransactionRecord& transaction) const
{
    const QTextCharFormat plain;
    const QString nl = QStringLiteral("\n");
    const QString sep = QStringLiteral(": ");
    // Each field becomes one line: the translated key, ": ", the value, and a line break.
    const auto line = [&](const char* key, const QString& value) {
        cursor.insertText(t(QLatin1String(key)) + sep + value + nl, plain);
    };
    cursor.insertText(t(QStringLiteral("transaction")) + nl, heading_format());
    line("description", text_or(transaction.description, QStringLiteral("N/A")));
    line("type", direction_text(transaction.direction, localization()));
    // The amount is grouped and followed by its currency code.
    line("amount", transaction.amount.format_grouped() + QStringLiteral(" ") + transaction.currency);
    line("due_date_header", transaction.due_date);
    line("status", status_text(transaction.status, localization()));
    // An empty paid date is left out, just like an absent one.
    if (has_text(transaction.paid_date)) {
        line("paid_date", *transaction.paid_date);
    }
    // The parts text is written only when the store returns parts for this id.
    if (const auto parts = db().get_payment_parts(transaction.id)) {
        cursor.insertText(parts_text(*parts, localization()) + nl, plain);
    }
    // A link whose series can no longer be found writes nothing.
    if (const auto link = db().get_series_link(transaction.id)) {
        if (const auto series = db().get_series_by_id(link->series_id)) {
            cursor.insertText(t(QStringLiteral("series_of"), rule_in_words(series->rule, localization())) + nl, plain);
        }
    }
    // The note opens with a blank line and is written below its heading.
    if (has_text(transaction.note)) {
        cursor.insertText(nl + t(QStringLiteral("note")) + QStringLiteral(":\n") + *transaction.note + nl, plain);
    }
}

std::optional<std::int64_t> PaymentsScreen::selected_id() const
{
    return topmost_selected_id(transactions_tree_);
}

// Bundles the store, dialogs and callbacks that the shared status actions use. Each callback
// captures this screen, so the context must not outlive it.
StatusActionContext PaymentsScreen::status_context()
{
    StatusActionContext context;
    context.widget = body_;
    context.interactor = &services().interactor();
    context.db = &db();
    context.localization = &localization();
    // Asked when the action runs, so it sees the selection at that moment.
    context.selected_id = [this] { return selected_id(); };
    // Gives the shared actions the row as this list shows it, found by its id.
    context.shown_line = [this](std::int64_t id) { return listed_line(transactions_tree_, id); };
    // The shared actions call this screen's refresh after they have changed data.
    context.refresh = [this] { refresh(); };
    return context;
}

// Delegates to the shared action, which works on the selected row through status_context.
void PaymentsScreen::mark_as_paid()
{
    tillwise::mark_as_paid(status_context());
}

void PaymentsScreen::mark_as_received()
{
    tillwise::mark_as_received(status_context());
}

// Unlike paid and received, this action runs inside run_data_action.
void PaymentsScreen::mark_as_planned()
{
    run_data_action([this] { tillwise::mark_as_planned(status_context()); });
}

// Opens the partial-payment dialog for the selected row; with no row selected nothing happens.
void PaymentsScreen::add_partial_payment()
{
    // The id is copied into the lambda, so the dialog works on the row chosen at click time.
    const std::optional<std::int64_t> id = selected_id();
    if (!id) {
        return;
    }
    // A written part announces itself; the refresh follows from the data file's signal.
    run_data_action([this, id] { open_partial_payment(parent_area(), services(), db(), localization(), *id); });
}

// Opens the statement import in the parent area; the list is refreshed by the data file's signal,
// not here.
void PaymentsScreen::import_statement()
{
    // A confirmed statement announces itself; the refresh follows from the data file's signal.
    run_data_action([this] { tillwise::import_statement(parent_area(), services(), db(), localization()); });
}

// Opens the history of past imports, reached through the arrow menu of the statement button.
void PaymentsScreen::show_import_history()
{
    run_data_action([this] { tillwise::show_import_history(parent_area(), services(), db(), localization()); });
}

// Opens the transaction dialog with no transaction, which means a new entry.
void PaymentsScreen::new_transaction()
{
    // A Save announces itself; the refresh follows from the data file's signal.
    run_data_action([this] {
        dialog_opener_for(services())
            .open_transaction_dialog(parent_area(), services(), db(), std::nullopt, &localization());
    });
}

// Opens the transaction dialog on the selected row, read afresh from the store. A row gone from
// the store shows an error instead of opening an empty dialog.
void PaymentsScreen::edit_transaction()
{
    const std::optional<std::int64_t> id = selected_id();
    if (!id) {
        return;
    }
    // The id is captured by value, so a selection change while the dialog is open does not affect
    // it.
    run_data_action([this, id] {
        std::optional<TransactionRecord> transaction;
        {
            // The busy cursor covers only the read; its block ends before the dialog opens.
            const BusyCursor busy;
            transaction = db().get_transaction_by_id(*id);
        }
        // The row may have been deleted since it was listed; the person then gets an error
        // message.
        if (!transaction) {
            services().interactor().show_error(body_, t(QStringLiteral("error")),
                                               t(QStringLiteral("transaction_not_found")));
            return;
        }
        dialog_opener_for(services())
            .open_transaction_dialog(parent_area(), services(), db(), transaction, &localization());
    });
}

// Asks for a file through export_csv, then writes the list as shown in the plain or the
// spreadsheet CSV form.
void PaymentsScreen::export_list()
{
    export_csv(body_, services().interactor(), db(), localization(), t(QStringLiteral("csv_title_payments")),
               [this](const QString& path, bool spreadsheet) {
                   // The spreadsheet flag picks the CSV form; the rows and columns come from the
                   // tree as it stands on screen.
                   return bank::write_csv_file(
                       path, spreadsheet ? bank::CsvForm::spreadsheet : bank::CsvForm::plain,
                       [this](bank::CsvWriter& out) { write_shown_list(*transactions_tree_, out); });
               });
}

// Deletes the selected transaction after a yes/no question. The listed copy of the row goes to the
// store, which can report that the row was changed meanwhile.
void PaymentsScreen::delete_transaction()
{
    const std::optional<std::int64_t> id = selected_id();
    if (!id) {
        return;
    }
    // A "no" returns before anything is read or changed.
    if (!services().interactor().ask_yes_no(body_, t(QStringLiteral("confirm")),
                                            t(QStringLiteral("confirm_delete_transaction")))) {
        return;
    }
    // The busy cursor is kept for the whole read and delete, until the lambda returns.
    run_data_action([this, id] {
        const BusyCursor busy;
        const StatusActionContext context = status_context();
        // The row as listed; when it is not found, a null pointer goes to the store instead.
        const std::optional<TransactionRecord> shown = shown_row(context, *id);
        try {
            // Passing the listed row lets the store compare it with its own copy before deleting.
            db().delete_transaction(*id, shown ? &*shown : nullptr);
        } catch (const NotFoundError&) {
            refresh(); // gone already, as the user wanted
        } catch (const ChangedMeanwhileError& error) {
            // A row changed since it was listed is not deleted; the shared helper tells the person
            // what happened.
            show_changed_meanwhile(context, error);
        }
    });
}

} // namespace tillwise
