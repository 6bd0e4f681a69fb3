/*
 * Shared pieces of the transaction screens: period choices, row texts, column fitting, keyboard
 * helpers, the search-and-period top bar and the status actions. TransactionTableModel reads its
 * rows through a RowSource and colours them by status over zebra stripes; TransactionSortProxy
 * sorts it and stripes rows by their sorted place. The status actions work through a
 * StatusActionContext whose callbacks give the selected id, the listed line and a refresh. The
 * listed line's version goes to the store with each write, so a row changed since it was shown is
 * refused with ChangedMeanwhileError, which is reported and followed by a refresh.
 */
#include "ui/common/screen_common.h"

#include "app/busy_cursor.h"
#include "app/changed_meanwhile.h"
#include "app/interactor.h"
#include "app/screen.h"
#include "app/services.h"
#include "i18n/localization.h"
#include "store/database.h"
#include "store/errors.h"
#include "theme/theme.h"
#include "util/clock.h"
#include "util/dates.h"
#include "util/numbers.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

namespace tillwise {

// ---- period choice -----------------------------------------------------------

QStringList period_option_texts(const Localization& localization)
{
    return {
        localization.t(QStringLiteral("this_month")),
        localization.t(QStringLiteral("days_30")),
        localization.t(QStringLiteral("days_90")),
        localization.t(QStringLiteral("custom")),
    };
}

void fill_period_choice(QComboBox* combo, const Localization& localization)
{
    // Item i of the combo gets kOrder[i] as its data, so this order must match the order of
    // period_option_texts.
    static constexpr PeriodOption kOrder[] = {PeriodOption::this_month, PeriodOption::days_30, PeriodOption::days_90,
                                              PeriodOption::custom};
    const QStringList texts = period_option_texts(localization);
    for (int i = 0; i < texts.size(); ++i) {
        combo->addItem(texts.at(i), QVariant::fromValue(static_cast<int>(kOrder[i])));
    }
}

PeriodOption chosen_period(const QComboBox* combo)
{
    if (combo == nullptr || combo->currentIndex() < 0) {
        return PeriodOption::none;
    }
    // No current item, or item data that is not an int, gives PeriodOption::none.
    bool ok = false;
    const int value = combo->currentData().toInt(&ok);
    return ok ? static_cast<PeriodOption>(value) : PeriodOption::none;
}

// ---- row texts -------------------------------------------------------------------

QString direction_text(Direction direction, const Localization& localization)
{
    // Every direction other than incoming shows as the outgoing text.
    if (direction == Direction::incoming) {
        return localization.t(QStringLiteral("direction_in"));
    }
    return localization.t(QStringLiteral("direction_out"));
}

QString status_text(Status status, const Localization& localization)
{
    switch (status) {
    case Status::planned:
        return localization.t(QStringLiteral("planned"));
    case Status::paid:
        return localization.t(QStringLiteral("paid"));
    case Status::received:
        return localization.t(QStringLiteral("received"));
    case Status::overdue:
        // Overdue, and any value outside the listed cases, shows as the overdue text.
        break;
    }
    return localization.t(QStringLiteral("overdue"));
}

// ---- row colours -----------------------------------------------------------------

std::map<QString, RowColours> zebra_colours_for(const Services& services)
{
    return zebra_colours(services.applied_theme());
}

std::map<Status, RowColours> status_colours_for(const Services& services)
{
    return status_colours(services.applied_theme());
}

// ---- list model ------------------------------------------------------------------

namespace {

// Rows whose texts were all made up front (short lists).
class MadeRows final : public TransactionTableModel::RowSource {
public:
    explicit MadeRows(std::vector<TransactionTableModel::Row> rows) : rows_(std::move(rows)) {}
    int size() const override { return static_cast<int>(rows_.size()); }
    QString id(int row) const override { return at(row).id; }
    Status status(int row) const override { return at(row).status; }
    Money amount(int row) const override { return at(row).amount; }
    QString cell(int row, int column) const override
    {
        const QStringList& cells = at(row).cells;
        // A column beyond the row's cells shows empty rather than failing.
        return column < cells.size() ? cells.at(column) : QString();
    }

private:
    const TransactionTableModel::Row& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    std::vector<TransactionTableModel::Row> rows_;
};

} // namespace

QString list_column_id(ListColumn column)
{
    // Stable column ids, independent of the localized headings; headerData serves them under
    // IdRole.
    switch (column) {
    case ListColumn::date:
        return QStringLiteral("date");
    case ListColumn::partner:
        return QStringLiteral("partner");
    case ListColumn::description:
        return QStringLiteral("description");
    case ListColumn::category:
        return QStringLiteral("category");
    case ListColumn::direction:
        return QStringLiteral("direction");
    case ListColumn::amount:
        return QStringLiteral("amount");
    case ListColumn::status:
        return QStringLiteral("status");
    }
    return QString();
}

// rows_ starts as an empty MadeRows, so rowCount and data always have a source to read.
TransactionTableModel::TransactionTableModel(std::vector<ListColumn> columns, QStringList headings, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), headings_(std::move(headings)),
      rows_(std::make_unique<MadeRows>(std::vector<Row>{}))
{
    // -1 when the list has no amount column; no valid column then matches it in data_at_position.
    amount_column_ = column_of(ListColumn::amount);
}

int TransactionTableModel::column_of(ListColumn column) const
{
    const auto at = std::find(columns_.begin(), columns_.end(), column);
    return at == columns_.end() ? -1 : static_cast<int>(at - columns_.begin());
}

TransactionTableModel::~TransactionTableModel() = default;

void TransactionTableModel::set_rows(std::vector<Row> rows)
{
    set_source(std::make_unique<MadeRows>(std::move(rows)));
}

Money TransactionTableModel::largest_amount() const
{
    // Magnitudes only: the rows may be in several currencies.
    std::int64_t largest = 0;
    // An empty list gives zero. For rows of -250.00 and 120.00 the magnitudes are 25000 and 12000
    // cents, so the result is 250.00.
    for (int row = 0; row < rows_->size(); ++row) {
        largest = std::max(largest, rows_->amount(row).abs().cents());
    }
    return Money::from_cents(largest);
}

void TransactionTableModel::set_source(std::unique_ptr<RowSource> source)
{
    // The reset drops views' indexes into the old source, which is destroyed when rows_ is
    // reassigned.
    beginResetModel();
    rows_ = std::move(source);
    endResetModel();
}

void TransactionTableModel::set_zebra_colours(std::map<QString, RowColours> colours)
{
    zebra_ = std::move(colours);
    // Only the two colour roles are announced, over the whole grid. An empty list is skipped
    // because index(-1, …) would be invalid.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

void TransactionTableModel::set_status_colours(std::map<Status, RowColours> colours)
{
    status_ = std::move(colours);
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
    }
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_->size();
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Unsorted, a row's place on screen is its row in the store's order.
QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    return data_at_position(index, role, index.row());
}

QVariant TransactionTableModel::data_at_position(const QModelIndex& index, int role, int position) const
{
    // `position` is only the row's place on screen and picks the stripe; every other value is read
    // from the source row index.row(). Through the proxy, screen row 0 may be source row 5: it
    // reads row 5 and is striped "even".
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const int row = index.row();
    const QString zebra = (position % 2 == 0) ? QStringLiteral("even") : QStringLiteral("odd");
    switch (role) {
    case Qt::DisplayRole:
        return rows_->cell(row, index.column());
    case SortRole:
        // The amount cell is grouped text ("1,234.50"), which would sort as
        // text. Whole cents order exactly, whatever the rows' currencies.
        if (index.column() == amount_column_) {
            return QVariant::fromValue<qlonglong>(rows_->amount(row).cents());
        }
        return rows_->cell(row, index.column());
    case RawRole:
        if (index.column() == amount_column_) {
            return QVariant::fromValue(rows_->amount(row));
        }
        // Columns other than the amount take their raw value from the row source.
        return rows_->raw(row, index.column());
    case CurrencyRole: {
        const QString currency = rows_->currency(row);
        // An empty currency is answered as no value rather than as an empty string.
        return currency.isEmpty() ? QVariant() : QVariant(currency);
    }
    case DirectionTagRole:
        if (const std::optional<Direction> direction = rows_->direction(row)) {
            return QString::fromLatin1(direction_code(*direction));
        }
        return {};
    case IdRole:
        return rows_->id(row);
    case StatusTagRole:
        return QString::fromLatin1(status_code(rows_->status(row)));
    case ZebraTagRole:
        return zebra;
    case Qt::BackgroundRole: {
        const Status status = rows_->status(row);
        // The status background carries the meaning, so it wins over the zebra stripe.
        if (auto it = status_.find(status); it != status_.end() && it->second.background) {
            return *it->second.background;
        }
        // No status colour for this role: the stripe colour for "even" or "odd" applies, and with
        // neither the view's default.
        if (auto it = zebra_.find(zebra); it != zebra_.end() && it->second.background) {
            return *it->second.background;
        }
        return {};
    }
    case Qt::ForegroundRole: {
        const Status status = rows_->status(row);
        if (auto it = status_.find(status); it != status_.end() && it->second.foreground) {
            return *it->second.foreground;
        }
        if (auto it = zebra_.find(zebra); it != zebra_.end() && it->second.foreground) {
            return *it->second.foreground;
        }
        return {};
    }
    default:
        return {};
    }
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns get the base class answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        // A column without a heading shows an empty heading.
        return section < headings_.size() ? headings_.at(section) : QString();
    }
    if (role == IdRole) {
        return list_column_id(columns_[static_cast<std::size_t>(section)]);
    }
    return {};
}

// ---- sorted lists ------------------------------------------------------------------

TransactionSortProxy::TransactionSortProxy(TransactionTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
    // Sorting uses SortRole, so the amount column compares whole cents as numbers and the other
    // columns compare display text.
    setSortRole(TransactionTableModel::SortRole);
    // Text columns compare by the locale's collation and ignore letter case.
    setSortLocaleAware(true);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

// The static cast relies on the constructor, which always sets a TransactionTableModel as source.
QVariant TransactionSortProxy::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case TransactionTableModel::ZebraTagRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
        // Stripes by the row's place in the sorted list, not in the store's order.
        return static_cast<const TransactionTableModel*>(sourceModel())
            ->data_at_position(mapToSource(index), role, index.row());
    default:
        return QSortFilterProxyModel::data(index, role);
    }
}

void enable_heading_sort(QTreeView* view)
{
    // Without this the header starts with column 0 as its sort column, and
    // turning sorting on would reorder the list before any click.
    view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    view->setSortingEnabled(true);
}

TransactionSortProxy* show_sortable(QTreeView* view, TransactionTableModel* model)
{
    // Parented to the view, the proxy is deleted with it.
    auto* proxy = new TransactionSortProxy(model, view);
    view->setModel(proxy);
    enable_heading_sort(view);
    return proxy;
}

void set_up_list_view(QTreeView* view, std::initializer_list<int> column_widths)
{
    // Rows have no children to expand, so no branch decoration or expansion is drawn.
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // Every row has the same height, which keeps scrolling through tens of
    // thousands of rows cheap.
    view->setUniformRowHeights(true);
    // Several rows can be picked; the edit and delete actions use the first in list order.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The widths apply to columns 0, 1, 2, … in order; columns beyond the list keep their default
    // width.
    view->header()->setStretchLastSection(false);
    int column = 0;
    for (const int width : column_widths) {
        view->header()->resizeSection(column++, width);
    }
}

// ---- column widths -----------------------------------------------------------------

QStringList widest_date_texts()
{
    // Digits differ in width in most fonts; one of these is the widest date.
    QStringList texts;
    // Ten texts from "0000-00-00" to "9999-99-99", one per digit.
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString d(QChar::fromLatin1(digit));
        texts << d.repeated(4) + u'-' + d.repeated(2) + u'-' + d.repeated(2);
    }
    return texts;
}

QStringList widest_amount_texts()
{
    // A large ceiling for when the rows are not known yet.
    return widest_amount_texts(999999999.99);
}

QStringList widest_amount_texts(double largest)
{
    // The largest amount with each of its digits in turn as every digit: one
    // of them is the widest text of that many digits.
    QString nines = numbers::format_grouped(std::abs(largest));
    for (QChar& c : nines) {
        if (c.isDigit()) {
            c = u'9';
        }
    }
    QStringList texts;
    for (char digit = '0'; digit <= '9'; ++digit) {
        texts << QString(nines).replace(u'9', QChar::fromLatin1(digit));
    }
    return texts;
}

QStringList direction_texts(const Localization& localization)
{
    return {localization.t(QStringLiteral("direction_in")), localization.t(QStringLiteral("direction_out"))};
}

void fit_columns(QTreeView* view, const std::vector<ShortColumn>& short_columns, const std::vector<int>& sharing)
{
    QHeaderView* header = view->header();
    int needed = 0;
    // The theme draws headings bold; the header's own font does not say so.
    QFont heading_font = header->font();
    heading_font.setBold(true);
    const QFontMetrics heading_metrics(heading_font);
    const QFontMetrics cell_metrics = view->fontMetrics();
    for (const ShortColumn& fit : short_columns) {
        // Each short column's width is the largest of its minimum, its bold heading plus
        // kHeadingPadding, and each widest value plus kCellPadding.
        const QString heading = view->model()->headerData(fit.column, Qt::Horizontal).toString();
        int width = std::max(fit.minimum, heading_metrics.horizontalAdvance(heading) + kHeadingPadding);
        for (const QString& value : fit.widest_values) {
            width = std::max(width, cell_metrics.horizontalAdvance(value) + kCellPadding);
        }
        // Interactive keeps a short column at this width while still letting the person drag it.
        header->setSectionResizeMode(fit.column, QHeaderView::Interactive);
        header->resizeSection(fit.column, width);
        needed += width;
    }
    // Names and descriptions share what is left equally, each at least its
    // whole heading and a dozen average characters: a shorter name column
    // shows only the first letters of every name.
    int sharing_width = 0;
    // sharing_width is one value for all sharing columns: the widest of their headings or
    // kNameCharacters average characters, whichever is more.
    for (const int column : sharing) {
        header->setSectionResizeMode(column, QHeaderView::Stretch);
        const QString heading = view->model()->headerData(column, Qt::Horizontal).toString();
        sharing_width = std::max({sharing_width, heading_metrics.horizontalAdvance(heading) + kHeadingPadding,
                                  kNameCharacters * cell_metrics.averageCharWidth() + kCellPadding});
    }
    // The minimum section size is only ever lowered, to at most kSharingMinimum.
    header->setMinimumSectionSize(std::min(header->minimumSectionSize(), kSharingMinimum));
    // The list asks its layout for the room its short columns need, so that a
    // narrow window squeezes the names, never a status.
    // The frame, and the borders and margins the style sheet adds around the
    // viewport (which the base style's metrics do not know).
    constexpr int kSheetBorders = 8;
    // With short columns of 80 and 100, one sharing column of 150, a frame of 1 and a 12-pixel
    // bar, the list asks for 80 + 100 + 150 + 2 + 8 + 12 = 352 pixels.
    needed += static_cast<int>(sharing.size()) * sharing_width + 2 * view->frameWidth() + kSheetBorders;
    if (view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        // The style sheet draws the bar wider than the base style says.
        needed += std::max(view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view),
                           view->verticalScrollBar()->sizeHint().width());
    }
    view->setMinimumWidth(needed);
    // With columns sharing the width the list is filled already; a stretched
    // last column would then take an equal share, less than its text needs.
    header->setStretchLastSection(sharing.empty());
}

void fit_columns_to_rows(QTreeView* view, ListColumns columns, const TransactionTableModel& model)
{
    // `columns` is a copy, so filling the amount column's widest values leaves the caller's list
    // unchanged.
    for (ShortColumn& column : columns.short_columns) {
        if (column.column == columns.amount_column) {
            // The widest amount texts follow the largest amount in the model's rows, not the
            // default ceiling.
            column.widest_values = widest_amount_texts(model.largest_amount().to_real());
        }
    }
    fit_columns(view, columns.short_columns, columns.sharing);
}

// ---- keyboard ------------------------------------------------------------------------

QString shortcut_tooltip(const QString& label, const QKeySequence& sequence)
{
    // The sequence shows in the platform's own notation, for example "New entry (Ctrl+N)".
    return QStringLiteral("%1 (%2)").arg(label, sequence.toString(QKeySequence::NativeText));
}

void add_click_shortcut(QPushButton* button, const QKeySequence& sequence, const QString& label)
{
    // A shortcut of our own rather than QPushButton::setShortcut: that one
    // clicks only after a 100 ms press animation, this one at once.
    auto* shortcut = new QShortcut(sequence, button);
    // WindowShortcut makes the key work anywhere in the button's window. QAbstractButton::click
    // does nothing while the button is disabled.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    button->setToolTip(shortcut_tooltip(label, sequence));
}

// ---- shared widget helpers -----------------------------------------------------

int character_width(const QWidget* widget, int characters)
{
    // Width for `characters` average characters plus room for the frame and padding.
    return QFontMetrics(widget->font()).averageCharWidth() * characters + 24;
}

namespace {

class KeyReleaseFilter : public QObject {
public:
    KeyReleaseFilter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The handler runs on every key release of the watched object.
        if (event->type() == QEvent::KeyRelease) {
            handler_();
        }
        // The base filter answers false, so the widget still receives the event after the handler
        // has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

} // namespace

void on_key_release(QWidget* widget, std::function<void()> handler)
{
    // The filter is a child of the widget and is deleted with it.
    widget->installEventFilter(new KeyReleaseFilter(widget, std::move(handler)));
}

std::optional<std::int64_t> topmost_selected_id(const QAbstractItemView* view)
{
    // Uses the transaction model's id role.
    return topmost_selected_id(view, TransactionTableModel::IdRole);
}

// ---- top bar -----------------------------------------------------------------------

SearchPeriodBar build_search_period_bar(QWidget* top_bar_area, const Localization& localization,
                                        const QString& currency_code, int padding)
{
    SearchPeriodBar bar;
    bar.frame = new QFrame(top_bar_area);
    set_style_role(bar.frame, QStringLiteral("Card"));
    auto* row = new QHBoxLayout(bar.frame);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(0);

    // The label's text is the localized search word followed by a colon.
    auto* search_label =
        new QLabel(localization.t(QStringLiteral("search")) + QLatin1Char(':'), bar.frame);
    row->addWidget(search_label);
    row->addSpacing(5 + 5);

    bar.search_entry = new QLineEdit(bar.frame);
    bar.search_entry->setFixedWidth(character_width(bar.search_entry, 30));
    bar.search_entry->setAccessibleName(localization.t(QStringLiteral("search")));
    // The buddy makes the label's mnemonic move focus to the entry.
    search_label->setBuddy(bar.search_entry);
    {
        const QKeySequence find(Qt::CTRL | Qt::Key_F);
        auto* shortcut = new QShortcut(find, bar.search_entry);
        shortcut->setContext(Qt::WindowShortcut);
        QLineEdit* entry = bar.search_entry;
        // Ctrl+F focuses the search entry and selects its text, so typing replaces the old query.
        QObject::connect(shortcut, &QShortcut::activated, entry, [entry] {
            entry->setFocus(Qt::ShortcutFocusReason);
            entry->selectAll();
        });
        entry->setToolTip(
            shortcut_tooltip(localization.t(QStringLiteral("search")), find));
    }
    row->addWidget(bar.search_entry);
    row->addSpacing(5 + 10);

    auto* period_label =
        new QLabel(localization.t(QStringLiteral("period")) + QLatin1Char(':'), bar.frame);
    row->addWidget(period_label);
    row->addSpacing(5 + 5);

    bar.period_combo = new QComboBox(bar.frame);
    bar.period_combo->setEditable(false);
    fill_period_choice(bar.period_combo, localization);
    // Starts at the first option, this month.
    bar.period_combo->setCurrentIndex(0);
    bar.period_combo->setFixedWidth(character_width(bar.period_combo, 15));
    bar.period_combo->setAccessibleName(localization.t(QStringLiteral("period")));
    period_label->setBuddy(bar.period_combo);
    row->addWidget(bar.period_combo);
    row->addSpacing(5 + 10);

    auto* currency_caption =
        new QLabel(localization.t(QStringLiteral("currency")) + QLatin1Char(':'), bar.frame);
    row->addWidget(currency_caption);
    row->addSpacing(5 + 5);

    // The currency is only shown; there is no choice of it in the bar.
    bar.currency_label = new QLabel(currency_code, bar.frame);
    bar.currency_label->setFont(interface_font(10, true));
    row->addWidget(bar.currency_label);
    row->addSpacing(5);

    // The stretch pushes the new-entry button to the right end of the bar.
    row->addStretch(1);
    bar.new_entry_button = new QPushButton(
        QStringLiteral("+ ") + localization.t(QStringLiteral("new_entry")), bar.frame);
    set_style_role(bar.new_entry_button, QStringLiteral("Primary"));
    add_click_shortcut(bar.new_entry_button, QKeySequence(Qt::CTRL | Qt::Key_N),
                       localization.t(QStringLiteral("new_entry")));
    row->addSpacing(10);
    row->addWidget(bar.new_entry_button);

    place_in_area(top_bar_area, bar.frame);
    return bar;
}

// ---- status actions ------------------------------------------------------------------

namespace {

// Only the fields the list shows, plus the version, are copied. Category, note and paid date stay
// at their defaults, which is why show_changed_meanwhile drops those fields.
TransactionRecord record_of(const TransactionLine& line)
{
    TransactionRecord shown;
    shown.id = line.id;
    shown.due_date = line.due_date;
    shown.direction = line.direction;
    shown.amount = line.amount;
    shown.currency = line.currency;
    shown.status = line.status;
    shown.description = line.description;
    shown.partner_name = line.partner_name;
    shown.version = line.version;
    return shown;
}

} // namespace

std::optional<TransactionLine> listed_line(const QAbstractItemView* view, std::int64_t id)
{
    const QAbstractItemModel* model = view->model();
    // Unwraps every proxy in the chain, such as a TransactionSortProxy, to reach the model that
    // holds the rows.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        model = proxy->sourceModel();
    }
    const auto* table = qobject_cast<const TransactionTableModel*>(model);
    // A bottom model that is not a TransactionTableModel gives no line.
    return table != nullptr ? table->line_of(id) : std::nullopt;
}

std::optional<TransactionRecord> shown_row(const StatusActionContext& context, std::int64_t id)
{
    // Without a shown_line callback, or for an id the list does not hold, there is no shown row.
    // The store is then written without a version to compare.
    const std::optional<TransactionLine> line = context.shown_line ? context.shown_line(id) : std::nullopt;
    if (!line) {
        return std::nullopt;
    }
    return record_of(*line);
}

void show_changed_meanwhile(const StatusActionContext& context, const ChangedMeanwhileError& error)
{
    // What the store compared beyond the list's fields was left empty here.
    std::vector<TransactionField> listed = error.changed();
    std::erase_if(listed, [](TransactionField field) {
        return field == TransactionField::category || field == TransactionField::note ||
               field == TransactionField::paid_date;
    });
    const Localization& l = *context.localization;
    context.interactor->show_error(context.widget, l.t(QStringLiteral("error")), changed_meanwhile_text(listed, l));
    // The list is reloaded so that it shows the row as it is now stored.
    if (context.refresh) {
        context.refresh();
    }
}

namespace {

constexpr int kWriteAttempts = 3;
constexpr auto kRetryPause = std::chrono::milliseconds(100);

void write_settled_status(Database& db, std::int64_t id, Status status, const TransactionRecord* shown)
{
    const BusyCursor busy;
    // Up to kWriteAttempts (3) writes, 100 ms apart. The busy cursor stays on through the pauses.
    for (int attempt = 1;; ++attempt) {
        try {
            // The date is read anew for every attempt: a retry may cross midnight.
            db.update_transaction_status(id, status, dates::today(), shown);
            return;
        } catch (const NotFoundError&) {
            throw; // a row that is gone does not come back
        } catch (const ChangedMeanwhileError&) {
            throw; // nor does the row as it was shown
        } catch (...) {
            if (attempt >= kWriteAttempts) {
                // The third failure is passed on to the caller unchanged.
                throw;
            }
            std::this_thread::sleep_for(kRetryPause);
        }
    }
}

void show_not_found(const StatusActionContext& context)
{
    const Localization& l = *context.localization;
    context.interactor->show_error(context.widget, l.t(QStringLiteral("error")),
                                   l.t(QStringLiteral("transaction_not_found")));
}

void show_update_failure(const StatusActionContext& context, const std::exception& error)
{
    const Localization& l = *context.localization;
    // A failure the store knows by name gets its own text; any other shows the generic status
    // error followed by what().
    const QString text = known_failure_text(error, l).value_or(l.t(QStringLiteral("error_updating_status")) +
                                                               QStringLiteral(": ") + QString::fromUtf8(error.what()));
    context.interactor->show_error(context.widget, l.t(QStringLiteral("error")), text);
}

// Paid and received differ only in the direction check and the target
// status. The store settles money in as RECEIVED and money out as PAID
// within its own unit of work; the row is read first only to carry the
// version the list showed.
void settle(const StatusActionContext& context, bool incoming_only)
{
    // Nothing selected: nothing is asked or written.
    const std::optional<std::int64_t> id = context.selected_id ? context.selected_id() : std::nullopt;
    if (!id) {
        return;
    }
    const Localization& l = *context.localization;
    try {
        const std::optional<TransactionRecord> shown = shown_row(context, *id);
        if (incoming_only) {
            // The direction is taken from the shown row when the list has it; otherwise the row is
            // read from the store.
            const std::optional<TransactionRecord> transaction =
                shown ? shown : context.db->get_transaction_by_id(*id);
            if (!transaction) {
                show_not_found(context);
                return;
            }
            if (transaction->direction != Direction::incoming) {
                context.interactor->show_warning(context.widget, l.t(QStringLiteral("warning")),
                                                 l.t(QStringLiteral("only_in_transactions")));
                return;
            }
        }
        // Marking as paid has no direction check and no read before the write.
        write_settled_status(*context.db, *id, incoming_only ? Status::received : Status::paid,
                             shown ? &*shown : nullptr);
    } catch (const NotFoundError&) {
        show_not_found(context);
    } catch (const ChangedMeanwhileError& error) {
        show_changed_meanwhile(context, error);
    } catch (const std::exception& error) {
        show_update_failure(context, error);
    }
}

} // namespace

void mark_as_paid(const StatusActionContext& context)
{
    settle(context, false);
}

void mark_as_received(const StatusActionContext& context)
{
    settle(context, true);
}

void mark_as_planned(const StatusActionContext& context)
{
    // Nothing selected: nothing is asked or written.
    const std::optional<std::int64_t> id = context.selected_id ? context.selected_id() : std::nullopt;
    if (!id) {
        return;
    }
    const Localization& l = *context.localization;
    // The question comes before any read or write, so a "no" changes nothing.
    if (!context.interactor->ask_yes_no(context.widget, l.t(QStringLiteral("confirm")),
                                        l.t(QStringLiteral("mark_planned_confirm")))) {
        return;
    }
    // The busy cursor covers the read and the write, not the question.
    const BusyCursor busy;
    const std::optional<TransactionRecord> shown = shown_row(context, *id);
    const std::optional<TransactionRecord> transaction = shown ? shown : context.db->get_transaction_by_id(*id);
    if (!transaction) {
        return;
    }
    // A due date that does not parse raises invalid_argument to the caller.
    const std::optional<QDate> due = dates::parse_date_text(transaction->due_date);
    if (!due) {
        throw std::invalid_argument("not a valid due date: " + transaction->due_date.toStdString());
    }
    // A row due before today reopens as overdue. One due today or later reopens as planned.
    const Status status = (*due < clock::today()) ? Status::overdue : Status::planned;
    try {
        // No paid date is passed with the reopened status.
        context.db->update_transaction_status(*id, status, std::nullopt, shown ? &*shown : nullptr);
    } catch (const NotFoundError&) {
        // Gone meanwhile: nothing to reopen.
    } catch (const ChangedMeanwhileError& error) {
        show_changed_meanwhile(context, error);
    }
}

} // namespace tillwise
