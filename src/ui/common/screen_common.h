#pragma once

// Pieces shared by the dashboard and the payments screen: the period choice,
// the row labels and colours of transaction lists, the list model, the
// search/period top bar and the three status actions.

#include "store/records.h"
#include "theme/theme.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QFrame;
class QKeySequence;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;

namespace tillwise {

class ChangedMeanwhileError;
class Database;
class Interactor;
class Services;
class Localization;

// ---- period choice -----------------------------------------------------------
enum class PeriodOption { this_month, days_30, days_90, custom, none };

// Translations of this_month, days_30, days_90, custom, in that order.
QStringList period_option_texts(const Localization& localization);
// Adds the four periods in that order, each carrying its PeriodOption as item data.
void fill_period_choice(QComboBox* combo, const Localization& localization);
// The PeriodOption the list has chosen; none when nothing is chosen.
PeriodOption chosen_period(const QComboBox* combo);

// ---- row texts -------------------------------------------------------------------
// direction_in / direction_out translation.
QString direction_text(Direction direction, const Localization& localization);
// planned / paid / received / overdue translation.
QString status_text(Status status, const Localization& localization);

// ---- row colours -----------------------------------------------------------------
// The theme's zebra and status colours (see theme.h) for the theme applied
// in `services`.
std::map<QString, RowColours> zebra_colours_for(const Services& services);
std::map<Status, RowColours> status_colours_for(const Services& services);

// ---- list model ------------------------------------------------------------------
// The columns a transaction list can show. The list's header gives each
// column's English id ("date", "amount", ...) under IdRole, whatever the
// language of its heading.
enum class ListColumn { date, partner, description, category, direction, amount, status };
QString list_column_id(ListColumn column);

// Rows of a transaction list. Each row carries its identifier, its status tag
// and its zebra tag as model data; colours come through the background and
// foreground roles. When a row has both a status and a zebra colour, the
// status background shows.
class TransactionTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // SortRole: what a heading click orders by. The amount column gives the amount in whole cents (a qlonglong), every other column
    // its text; due dates are zero-padded "YYYY-MM-DD" texts, so their text order is date order.
    // RawRole: a cell's value for copying the list out: the amount as a
    // Money, an empty text where the list shows "-", other cells as shown.
    // CurrencyRole and DirectionTagRole: the row's currency code and
    // "IN"/"OUT" (nothing when the list does not know them).
    enum Role { IdRole = Qt::UserRole + 1, StatusTagRole, ZebraTagRole, SortRole, RawRole, CurrencyRole,
                DirectionTagRole };

    struct Row {
        QString id;         // row identifier (transaction id as decimal text)
        QStringList cells;  // one per column
        Status status = Status::planned;
        Money amount; // the amount column's value, for sorting
    };

    // Where a list's rows come from. A long list hands the model a source
    // that makes each cell's text only when a view asks for it, so a refresh
    // costs the rows on screen rather than every row listed.
    class RowSource {
    public:
        virtual ~RowSource() = default;
        virtual int size() const = 0;
        virtual QString id(int row) const = 0;
        virtual Status status(int row) const = 0;
        virtual Money amount(int row) const = 0; // the amount column's value, for sorting
        virtual QString cell(int row, int column) const = 0;
        // The value under RawRole of a column other than the amount's.
        virtual QString raw(int row, int column) const { return cell(row, column); }
        virtual QString currency(int /*row*/) const { return {}; }
        virtual std::optional<Direction> direction(int /*row*/) const { return std::nullopt; }
        // The row with this id as the list read it, version included, for a
        // write that must not undo a change made since (none when the list
        // does not know its rows' versions).
        virtual std::optional<TransactionLine> line_of(std::int64_t /*id*/) const { return std::nullopt; }
    };

    // One heading per column, in the same order.
    TransactionTableModel(std::vector<ListColumn> columns, QStringList headings, QObject* parent = nullptr);
    ~TransactionTableModel() override;

    // Replaces every row; zebra tags follow the position ("even" first).
    void set_rows(std::vector<Row> rows);
    void set_source(std::unique_ptr<RowSource> source);
    void set_zebra_colours(std::map<QString, RowColours> colours);
    // Only the listed statuses get colours (the urgent list colours open ones only).
    void set_status_colours(std::map<Status, RowColours> colours);

    const std::vector<ListColumn>& columns() const { return columns_; }
    // Where `column` is shown; -1 when the list does not show it.
    int column_of(ListColumn column) const;
    // The largest amount of any row (0 without rows), to size the amount column by.
    Money largest_amount() const;
    // See RowSource::line_of.
    std::optional<TransactionLine> line_of(std::int64_t id) const { return rows_->line_of(id); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // data() for a row shown at `position`: the zebra tag and colours follow
    // the position the user sees, which differs from the row once sorted.
    QVariant data_at_position(const QModelIndex& index, int role, int position) const;

private:
    int amount_column_ = -1;
    std::vector<ListColumn> columns_;
    QStringList headings_;
    std::unique_ptr<RowSource> rows_;
    std::map<QString, RowColours> zebra_;
    std::map<Status, RowColours> status_;
};

// The sorted view of a transaction list. Until a heading is clicked the rows
// keep the store's order; the zebra stripes follow the visible position.
class TransactionSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TransactionSortProxy(TransactionTableModel* source, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// Shows `model` in `view` through a TransactionSortProxy with heading-click
// sorting on and no column sorted yet; returns the proxy (owned by the view).
TransactionSortProxy* show_sortable(QTreeView* view, TransactionTableModel* model);
// Heading-click sorting on, starting from the model's own order.
void enable_heading_sort(QTreeView* view);

// The set-up every list of records shares: no tree decoration, rows of one
// height, whole-row extended selection, no editing, and these fixed column
// widths from the left with no stretched last column.
void set_up_list_view(QTreeView* view, std::initializer_list<int> column_widths);

// ---- column widths -----------------------------------------------------------------
// Room a heading needs beside its text (padding and the sort arrow), and a cell.
inline constexpr int kHeadingPadding = 32;
inline constexpr int kCellPadding = 12;
// The narrowest a name or description column gets when the list is short of room.
inline constexpr int kSharingMinimum = 24;
// A name or description column asks for at least this many average characters.
inline constexpr int kNameCharacters = 12;

// A column sized to what it must always show in full: its heading and the
// widest of `widest_values` in the list's font, and never below `minimum`.
struct ShortColumn {
    int column = 0;
    QStringList widest_values;
    int minimum = 0;
};

// The widest values each short column of a transaction list can hold in the
// current language: due dates, grouped amounts up to 999,999,999.99, and the
// translated direction texts. Status texts differ by list and are passed by it.
QStringList widest_date_texts();
QStringList widest_amount_texts();
// The same for amounts up to `largest`: what the rows listed need.
QStringList widest_amount_texts(double largest);
QStringList direction_texts(const Localization& localization);

// Short columns at their fitted width; the `sharing` columns divide what is
// left of the list's width, and the last column fills any rest, so that no
// column is pushed out of sight.
void fit_columns(QTreeView* view, const std::vector<ShortColumn>& short_columns, const std::vector<int>& sharing);

// The columns of a transaction list, fitted again to its rows at each refresh:
// the amount column (when there is one) as wide as the largest amount listed.
struct ListColumns {
    std::vector<ShortColumn> short_columns;
    std::vector<int> sharing;
    int amount_column = -1;
};
void fit_columns_to_rows(QTreeView* view, ListColumns columns, const TransactionTableModel& model);

// ---- keyboard ------------------------------------------------------------------------
// A shortcut that clicks `button` while its window is active; it lives as long
// as the button, and the button's tooltip names it ("label (Ctrl+N)").
void add_click_shortcut(QPushButton* button, const QKeySequence& sequence, const QString& label);
// "label (Ctrl+N)" in the platform's own spelling of the keys.
QString shortcut_tooltip(const QString& label, const QKeySequence& sequence);

// ---- shared widget helpers --------------------------------------------------------
// A fixed width that fits `characters` average characters of the widget's font.
int character_width(const QWidget* widget, int characters);
// Runs `handler` at every key release in `widget` (the handler lives as long as the widget).
void on_key_release(QWidget* widget, std::function<void()> handler);
// The id (IdRole) of the topmost selected row, i.e. the smallest selected row
// index; nullopt when nothing is selected.
std::optional<std::int64_t> topmost_selected_id(const QAbstractItemView* view);

// ---- top bar -----------------------------------------------------------------------
struct SearchPeriodBar {
    QFrame* frame = nullptr; // Card frame built into the shell's top bar area
    QLineEdit* search_entry = nullptr;
    QComboBox* period_combo = nullptr;
    QLabel* currency_label = nullptr;
    QPushButton* new_entry_button = nullptr;
};
// Search label + entry (30 chars), period label + read-only list (15 chars,
// this_month first), currency label + bold code, "+ new entry" primary button
// on the right.
SearchPeriodBar build_search_period_bar(QWidget* top_bar_area, const Localization& localization,
                                        const QString& currency_code, int padding);

// ---- status actions ------------------------------------------------------------------
// What a screen lends the three status actions.
struct StatusActionContext {
    QWidget* widget = nullptr; // the message boxes' parent
    Interactor* interactor = nullptr;
    Database* db = nullptr;
    const Localization* localization = nullptr;
    std::function<std::optional<std::int64_t>()> selected_id; // topmost selected row's id
    // The row with that id as the screen shows it: a status change carries
    // its version and is refused when someone changed the row since.
    std::function<std::optional<TransactionLine>(std::int64_t)> shown_line;
    // Shows the data anew after a refused write, which changed nothing and
    // so announced nothing.
    std::function<void()> refresh;
};
// The row with this id as the list in `view` read it (see RowSource::line_of).
std::optional<TransactionLine> listed_line(const QAbstractItemView* view, std::int64_t id);
// The selected row as the screen shows it (see shown_line): its listed
// fields and version, the rest left empty; none when the screen does not know
// its rows' versions, and the write then checks nothing.
std::optional<TransactionRecord> shown_row(const StatusActionContext& context, std::int64_t id);
// Tells the user that someone else changed the row meanwhile, naming what
// the list shows of it, and shows the data anew.
void show_changed_meanwhile(const StatusActionContext& context, const ChangedMeanwhileError& error);
// A status written is announced on the data file's change signal, which
// refreshes whatever shows the data.
void mark_as_paid(const StatusActionContext& context);
void mark_as_received(const StatusActionContext& context);
// No guard: failures propagate to the caller (and from there to the event loop).
void mark_as_planned(const StatusActionContext& context);

} // namespace tillwise
