// Recurring payments: series, and the occurrences they create as ordinary
// transactions.
#include "store/database.h"

#include "store/settings_values.h"
#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <map>
#include <stdexcept>
#include <string>

namespace tillwise {

using store_detail::bind_id;
using store_detail::bind_money;
using store_detail::bind_text;
using store_detail::translating;

namespace {

// The horizon reaches at least 90 days ahead, further when the "soon" days ask for more, and never
// past three years ahead; occurrence_horizon applies both bounds.
constexpr int kMinHorizonDays = 90;
constexpr int kMaxHorizonYears = 3;

// read_series reads these by position: 0 is s.id, 17 is created_through and 18 is the partner's
// name. Adding or moving a column means shifting every index after it there.
constexpr const char* kSeriesColumns =
    "s.id, s.direction, s.amount, s.currency, s.partner_id, s.category_id, s.description, s.note, "
    "s.repeat_unit, s.repeat_every, s.month_day, s.last_day_of_month, s.weekend_rule, s.start_date, "
    "s.end_date, s.max_count, s.active_from, s.created_through, p.name";
// A LEFT JOIN, so a series with no partner, or whose partner row is gone, still loads, with a null
// name.
constexpr const char* kSeriesFrom = " FROM recurring_series s LEFT JOIN partners p ON s.partner_id = p.id";

// A series as loaded, plus how far runs have created its occurrences. created_through stays empty
// until a run records one, and also when the stored text does not parse.
struct StoredSeries {
    SeriesRecord record;
    std::optional<QDate> created_through;
};

// A NULL column reads as nullopt; text() below turns that into an empty QString.
std::optional<QString> optional_text(sql::Statement& row, int column)
{
    return store_detail::optional_text_of(row.column(column));
}

QString text(sql::Statement& row, int column)
{
    return optional_text(row, column).value_or(QString());
}

// NULL stays "no id" instead of reading as 0.
std::optional<std::int64_t> optional_id(sql::Statement& row, int column)
{
    const sql::Column value = row.column(column);
    return value.is_null() ? std::nullopt : std::optional<std::int64_t>(value.int64());
}

// Text that does not parse gives an invalid QDate instead of throwing, so callers test isValid(),
// as run() does with active_from.
QDate date_of(const QString& text)
{
    return dates::parse_date_text(text).value_or(QDate());
}

// A row with a code this program never writes reads as a rule that creates
// nothing (an invalid start), rather than failing every start-up.
StoredSeries read_series(sql::Statement& row)
{
    StoredSeries stored;
    SeriesRecord& s = stored.record;
    s.id = row.column(0).int64();
    // Directions and weekend rules with unknown codes fall back to a default and stay usable. Only
    // the unit clears the start below.
    s.direction = direction_from_code(row.column(1).string()).value_or(Direction::outgoing);
    s.currency = text(row, 3);
    // The currency is read first because money_of needs it to read the amount.
    s.amount = store_detail::money_of(row.column(2), s.currency);
    s.partner_id = optional_id(row, 4);
    s.category_id = optional_id(row, 5);
    s.description = optional_text(row, 6);
    s.note = optional_text(row, 7);
    const auto unit = recurrence::unit_from_code(text(row, 8));
    s.rule.unit = unit.value_or(recurrence::Unit::month);
    s.rule.every = row.column(9).int32();
    s.rule.month_day = row.column(10).int32();
    // Any nonzero value counts as set.
    s.rule.last_day_of_month = row.column(11).int32() != 0;
    s.rule.weekend = recurrence::weekend_from_code(text(row, 12)).value_or(recurrence::WeekendRule::keep);
    // Falling back to month alone would leave a working monthly rule; the invalid start is what
    // makes the row create nothing.
    s.rule.start = unit ? date_of(text(row, 13)) : QDate();
    if (const auto end = optional_text(row, 14)) {
        s.rule.end_date = date_of(*end);
    }
    // A NULL max_count leaves the rule without a count.
    if (!row.column(15).is_null()) {
        s.rule.max_count = row.column(15).int32();
    }
    s.active_from = text(row, 16);
    if (const auto through = optional_text(row, 17)) {
        // Unparsable text leaves created_through empty, so the next run starts again from
        // active_from. create() then skips every date already known, so nothing is doubled.
        stored.created_through = dates::parse_date_text(*through);
    }
    s.partner_name = optional_text(row, 18);
    return stored;
}

// With `only`, the result holds that one series, or is empty when it is gone; without it, every
// series in id order. The id is bound as a parameter, not pasted into the SQL.
std::vector<StoredSeries> load_series(sql::Connection& connection, std::optional<std::int64_t> only = std::nullopt)
{
    std::string sql = std::string("SELECT ") + kSeriesColumns + kSeriesFrom;
    sql += only ? " WHERE s.id = ?" : " ORDER BY s.id";
    sql::Statement query(connection, sql);
    if (only) {
        query.bind(1, static_cast<int64_t>(*only));
    }
    std::vector<StoredSeries> found;
    while (query.step()) {
        found.push_back(read_series(query));
    }
    return found;
}

// The check runs before any connection is taken, so add and update write nothing for a rule that
// recurrence::is_valid rejects.
void require_valid(const SeriesRecord& series)
{
    if (!recurrence::is_valid(series.rule)) {
        throw std::invalid_argument("the series' rule is not one Tillwise can repeat");
    }
}

// The fields of a series as ?1..?15 of kInsertSeries / kUpdateSeries, but
// for the currency (?3), which only the insert takes: a server cannot tell
// the type of a value its statement never uses.
void bind_series(sql::Statement& statement, const SeriesRecord& s)
{
    statement.bind(1, direction_code(s.direction));
    bind_money(statement, 2, s.amount);
    bind_id(statement, 4, s.partner_id);
    bind_id(statement, 5, s.category_id);
    bind_text(statement, 6, s.description);
    bind_text(statement, 7, s.note);
    statement.bind(8, recurrence::unit_code(s.rule.unit));
    statement.bind(9, s.rule.every);
    // month_day is stored as 0 wherever it does not apply. For example, a weekly rule carrying
    // month_day 15 stores 0, and so does a monthly last-day rule.
    statement.bind(10, s.rule.last_day_of_month || s.rule.unit != recurrence::Unit::month ? 0 : s.rule.month_day);
    // The last-day flag is kept only for monthly rules.
    statement.bind(11, s.rule.last_day_of_month && s.rule.unit == recurrence::Unit::month ? 1 : 0);
    statement.bind(12, recurrence::weekend_code(s.rule.weekend));
    bind_text(statement, 13, dates::to_text(s.rule.start));
    if (s.rule.end_date) {
        bind_text(statement, 14, dates::to_text(*s.rule.end_date));
    } else {
        statement.bind_null(14);
    }
    if (s.rule.max_count) {
        statement.bind(15, *s.rule.max_count);
    } else {
        statement.bind_null(15);
    }
}

// created_through is left out, so a new series starts with it NULL. RETURNING id hands the new id
// to inserted_id. ?16 (active_from) is bound by the caller.
constexpr const char* kInsertSeries =
    "INSERT INTO recurring_series (direction, amount, currency, partner_id, category_id, description, note, "
    "repeat_unit, repeat_every, month_day, last_day_of_month, weekend_rule, start_date, end_date, max_count, "
    "active_from) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) RETURNING id";
// The currency stays what it was, as an edit of a transaction keeps its currency.
constexpr const char* kUpdateSeries =
    "UPDATE recurring_series SET direction = ?1, amount = ?2, partner_id = ?4, category_id = ?5, "
    "description = ?6, note = ?7, repeat_unit = ?8, repeat_every = ?9, month_day = ?10, last_day_of_month = ?11, "
    "weekend_rule = ?12, start_date = ?13, end_date = ?14, max_count = ?15, active_from = ?16, "
    "created_through = NULL, updated_at = CURRENT_TIMESTAMP WHERE id = ?17";

// The setting defaults to "3" when absent. Text that parse_soon_days rejects falls back to
// kMinSoonDays instead of failing the run.
int soon_days_on(sql::Connection& connection)
{
    const QString text = store_detail::read_setting(connection, QStringLiteral("soon_days"), QStringLiteral("3"));
    return settings_values::parse_soon_days(text).value_or(settings_values::kMinSoonDays);
}

// Creates what is missing of each series from where its last run stopped
// (or from active_from) to the horizon, on a connection inside a unit of work;
// the caller records how far (created_through) once every series has run.
class OccurrenceWriter {
public:
    // The three statements are prepared once and rebound for every occurrence, so a writer must
    // not outlive its connection.
    explicit OccurrenceWriter(sql::Connection& connection)
        : exists_(connection, "SELECT 1 FROM recurring_occurrences WHERE series_id = ? AND nominal_date = ?"),
          insert_transaction_(connection,
                              "INSERT INTO transactions (due_date, direction, amount, currency, partner_id, "
                              "category_id, description, status, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                              "RETURNING id"),
          insert_occurrence_(connection, "INSERT INTO recurring_occurrences (series_id, nominal_date, "
                                         "transaction_id) VALUES (?, ?, ?)")
    {
    }

    int run(const StoredSeries& stored, const QDate& today, const QDate& horizon)
    {
        const SeriesRecord& s = stored.record;
        // active_from is the earliest date any run may create. An unparsable one creates nothing.
        QDate from = date_of(s.active_from);
        if (!from.isValid()) {
            return 0;
        }
        // A run resumes the day after the last one stopped, when that is later. For example,
        // active_from on the 10th and created_through on the 20th give from = the 21st;
        // created_through on the 5th leaves from on the 10th.
        if (stored.created_through && stored.created_through->addDays(1) > from) {
            from = stored.created_through->addDays(1);
        }
        // The horizon is already covered, so there is nothing to compute.
        if (from > horizon) {
            return 0;
        }
        const QString today_text = dates::to_text(today);
        int created = 0;
        // Every computed occurrence goes through create(), which passes over dates already known.
        // An overlap with an earlier run therefore creates nothing twice.
        for (const auto& occurrence : recurrence::occurrences_between(s.rule, from, horizon)) {
            created += create(s, occurrence, today_text) ? 1 : 0;
        }
        return created;
    }

    // Creates the occurrence unless the series has dealt with it before.
    bool create(const SeriesRecord& s, const recurrence::Occurrence& occurrence, const QString& today_text)
    {
        // The nominal date, not the due date, identifies an occurrence; the two differ when the
        // weekend rule moves the due date.
        const QString nominal = dates::to_text(occurrence.nominal);
        exists_.bind(1, static_cast<int64_t>(s.id));
        bind_text(exists_, 2, nominal);
        // Any row for this nominal date counts, including a skipped one and one whose transaction
        // was deleted. Either way it is not created again.
        const bool known = exists_.step();
        // A reset is needed before the statement can be bound again on the next call.
        exists_.reset();
        if (known) {
            return false;
        }
        const QString due = dates::to_text(occurrence.due);
        bind_text(insert_transaction_, 1, due);
        insert_transaction_.bind(2, direction_code(s.direction));
        bind_money(insert_transaction_, 3, s.amount);
        bind_text(insert_transaction_, 4, s.currency);
        bind_id(insert_transaction_, 5, s.partner_id);
        bind_id(insert_transaction_, 6, s.category_id);
        bind_text(insert_transaction_, 7, s.description);
        // Missed while the program was closed: owed, so overdue at once.
        insert_transaction_.bind(8, status_code(due < today_text ? Status::overdue : Status::planned));
        bind_text(insert_transaction_, 9, s.note);
        // The new transaction's id links the occurrence row to it. Without that row, the next run
        // would create the transaction again.
        const std::int64_t transaction_id = store_detail::inserted_id(insert_transaction_);
        insert_transaction_.reset();
        insert_occurrence_.bind(1, static_cast<int64_t>(s.id));
        bind_text(insert_occurrence_, 2, nominal);
        insert_occurrence_.bind(3, transaction_id);
        insert_occurrence_.exec();
        insert_occurrence_.reset();
        return true;
    }

private:
    sql::Statement exists_, insert_transaction_, insert_occurrence_;
};

// The first occurrence is the entry the user typed. It exists whatever its
// date: "nothing before the day the series was made" keeps a new series from
// filling the past with dates it computes, not from storing the one typed
// (a Sunday moved back to Friday, a bill entered late), overdue when it has
// passed.
void create_typed_occurrence(sql::Connection& connection, std::int64_t series_id)
{
    // A series that is gone yields no rows, and then nothing is created.
    for (const StoredSeries& stored : load_series(connection, series_id)) {
        // Index 0 is the first occurrence of the rule. When occurrence_at gives nothing for it, no
        // first entry is created.
        const auto first =
            recurrence::occurrence_at(stored.record.rule, recurrence::nominal_date(stored.record.rule, 0));
        // One due from today on is the runs' to create, when the horizon reaches it.
        if (first && first->due < clock::today()) {
            // create() checks for an existing row first, so an occurrence the run just created is
            // not created twice.
            OccurrenceWriter(connection).create(stored.record, *first, clock::today_text());
        }
    }
}

// Called with `only` for one series after it is added or edited, and without it for every series
// at start-up.
int create_occurrences(sql::Connection& connection, std::optional<std::int64_t> only = std::nullopt)
{
    const QDate today = clock::today();
    // Worked example: with soon_days 3, the horizon is max(90, 3) = 90 days ahead. With 200 it is
    // 200 days ahead. With 2000 it is capped at three years.
    const QDate horizon = Database::occurrence_horizon(today, soon_days_on(connection));
    // One writer serves every series, so its statements are prepared once per call.
    OccurrenceWriter writer(connection);
    int created = 0;
    for (const StoredSeries& stored : load_series(connection, only)) {
        created += writer.run(stored, today, horizon);
    }
    // One statement for every series, not one each: a series that had nothing
    // to create has been looked at up to the horizon all the same. A horizon
    // that came closer (fewer "soon" days) leaves what was created further.
    sql::Statement advance(connection, only ? "UPDATE recurring_series SET created_through = ?1 WHERE id = ?2 AND "
                                                 "(created_through IS NULL OR created_through < ?1)"
                                               : "UPDATE recurring_series SET created_through = ?1 WHERE "
                                                 "created_through IS NULL OR created_through < ?1");
    // created_through only moves forward, because the SQL compares it as text with the new
    // horizon.
    bind_text(advance, 1, dates::to_text(horizon));
    if (only) {
        advance.bind(2, static_cast<int64_t>(*only));
    }
    advance.exec();
    return created;
}

// Removes the open occurrences (transaction and row) that `condition` picks
// among the series' occurrences o joined to their transactions t; ?1 is the
// series, ?2 today, ?3 a date the condition may use.
void remove_open_occurrences(sql::Connection& connection, std::int64_t series_id, const std::string& condition,
                             const QString& date = QString())
{
    // `condition` is appended as SQL text after the fixed filter. Only planned or overdue rows due
    // today or later are candidates, so settled and past occurrences always stay.
    sql::Statement pick(connection,
                           "SELECT o.transaction_id FROM recurring_occurrences o JOIN transactions t ON "
                           "t.id = o.transaction_id WHERE o.series_id = ?1 AND t.status IN ('PLANNED', 'OVERDUE') "
                           "AND t.due_date >= ?2 AND " +
                               condition);
    pick.bind(1, static_cast<int64_t>(series_id));
    bind_text(pick, 2, clock::today_text());
    // ?3 is bound only when the condition uses it, since a statement without a third parameter has
    // no index 3 to bind.
    if (condition.find("?3") != std::string::npos) {
        bind_text(pick, 3, date);
    }
    // The ids are collected before any delete runs, so the deletes never change rows that pick is
    // still stepping through.
    std::vector<std::int64_t> ids;
    while (pick.step()) {
        ids.push_back(pick.column(0).int64());
    }
    sql::Statement drop_row(connection, "DELETE FROM recurring_occurrences WHERE transaction_id = ?");
    sql::Statement drop_transaction(connection, "DELETE FROM transactions WHERE id = ?");
    // Once its occurrence row is gone, a later run no longer finds that nominal date. It can then
    // create the date anew, which update_series relies on.
    for (const std::int64_t id : ids) {
        for (sql::Statement* statement : {&drop_row, &drop_transaction}) {
            statement->bind(1, static_cast<int64_t>(id));
            statement->exec();
            statement->reset();
        }
    }
}

// What became of the occurrences the series has dealt with from `from` on.
struct Handled {
    // Set by skip_next_occurrence, which also unlinks the transaction, so a skipped row has no
    // status.
    bool skipped = false;
    std::optional<Status> status;  // of its transaction; none when deleted
};

// Keyed by nominal date. Rows before `from` are left out; the date text is compared as stored.
std::map<QDate, Handled> handled_from(sql::Connection& connection, std::int64_t series_id, const QDate& from)
{
    sql::Statement query(connection,
                            "SELECT o.nominal_date, o.skipped, t.status FROM recurring_occurrences o LEFT JOIN "
                            "transactions t ON t.id = o.transaction_id WHERE o.series_id = ? AND o.nominal_date >= ?");
    query.bind(1, static_cast<int64_t>(series_id));
    bind_text(query, 2, dates::to_text(from));
    std::map<QDate, Handled> found;
    while (query.step()) {
        Handled handled;
        handled.skipped = query.column(1).int32() != 0;
        if (!query.column(2).is_null()) {
            handled.status = status_from_code(query.column(2).string());
        }
        found[date_of(text(query, 0))] = handled;
    }
    return found;
}

// A date counts as still to come when no row exists for it yet, or when its transaction exists and
// is open. Skipped, deleted and settled ones do not count.
bool still_to_come(const std::map<QDate, Handled>& handled, const recurrence::Occurrence& occurrence)
{
    const auto it = handled.find(occurrence.nominal);
    if (it == handled.end()) {
        return true;  // not created yet
    }
    return !it->second.skipped && it->second.status && !is_settled(*it->second.status);
}

// The occurrences still to come from today on, at most `limit`.
std::vector<recurrence::Occurrence> upcoming(sql::Connection& connection, const SeriesRecord& series, int limit)
{
    std::vector<recurrence::Occurrence> found;
    const QDate today = clock::today();
    // A move to the next working day can put a nominal date up to two days before its due date.
    const auto handled = handled_from(connection, series.id, today.addDays(-3));
    // The walk starts at the first occurrence due from today on and follows the rule, leaving out
    // what still_to_come rejects.
    auto occurrence = recurrence::first_due_from(series.rule, today);
    // Each step passes one handled row or finds one to come, so this ends.
    for (std::size_t passed = 0; occurrence && int(found.size()) < limit && passed <= handled.size() + limit;
         ++passed) {
        if (still_to_come(handled, *occurrence)) {
            found.push_back(*occurrence);
        }
        occurrence = recurrence::next_after(series.rule, *occurrence);
    }
    return found;
}

} // namespace

QDate Database::occurrence_horizon(const QDate& today, int soon_days)
{
    // A QDate comparison, so the nearer of the two bounds wins.
    const QDate ahead = today.addDays(std::max(kMinHorizonDays, soon_days));
    return std::min(ahead, today.addYears(kMaxHorizonYears));
}

std::int64_t Database::add_series(const SeriesRecord& series)
{
    require_valid(series);
    auto connection = get_connection();
    // The insert, the run for the new series and its typed first entry all happen in one unit of
    // work.
    return translating([&] {
        return write_unit(*connection, [&] {
            sql::Statement insert(*connection, kInsertSeries);
            bind_series(insert, series);
            // Only the insert takes the currency (?3). active_from (?16) is today, so runs never
            // compute dates before the series was made.
            bind_text(insert, 3, series.currency);
            bind_text(insert, 16, clock::today_text());
            const std::int64_t id = store_detail::inserted_id(insert);
            // This covers today up to the horizon and records created_through. Only after that
            // does create_typed_occurrence add a first entry that is due before today.
            create_occurrences(*connection, id);
            create_typed_occurrence(*connection, id);
            return id;
        });
    });
}

void Database::update_series(const SeriesRecord& series)
{
    require_valid(series);
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // Open, unedited occurrences from today on are removed first. With created_through
            // reset and active_from set to today, the run below recreates those dates under the
            // new rule. Edited, settled and past occurrences stay as they are.
            remove_open_occurrences(*connection, series.id, "o.edited = 0");
            sql::Statement update(*connection, kUpdateSeries);
            bind_series(update, series);
            // Only from today on: the new rule does not reach back into the past.
            bind_text(update, 16, clock::today_text());
            update.bind(17, static_cast<int64_t>(series.id));
            // No row updated means the series is gone. The NotFoundError leaves the unit of work
            // with an error, after the removal above has already run inside it.
            if (update.exec() == 0) {
                throw NotFoundError("series " + std::to_string(series.id) + " no longer exists");
            }
            create_occurrences(*connection, series.id);
        });
    });
}

std::optional<QDate> Database::skip_next_occurrence(std::int64_t series_id)
{
    auto connection = get_connection();
    return translating([&]() -> std::optional<QDate> {
        return write_unit(*connection, [&]() -> std::optional<QDate> {
            const auto stored = load_series(*connection, series_id);
            if (stored.empty()) {
                return std::nullopt;
            }
            // The next date to come is what gets skipped, whether or not a transaction exists for
            // it yet.
            const auto next = upcoming(*connection, stored.front().record, 1);
            if (next.empty()) {
                return std::nullopt;
            }
            const QString nominal = dates::to_text(next.front().nominal);
            sql::Statement find(*connection, "SELECT transaction_id FROM recurring_occurrences "
                                                "WHERE series_id = ? AND nominal_date = ?");
            find.bind(1, static_cast<int64_t>(series_id));
            bind_text(find, 2, nominal);
            std::optional<std::int64_t> transaction_id;
            // `known` means an occurrence row exists. Its transaction link can still be NULL, for
            // example when the date was skipped before.
            const bool known = find.step();
            if (known && !find.column(0).is_null()) {
                transaction_id = find.column(0).int64();
            }
            find.reset();
            // A date not created yet gets a skipped row of its own, so the exists_ check in later
            // runs never creates it.
            sql::Statement mark(*connection,
                                   known ? "UPDATE recurring_occurrences SET skipped = 1, transaction_id = NULL "
                                           "WHERE series_id = ?1 AND nominal_date = ?2"
                                         : "INSERT INTO recurring_occurrences (series_id, nominal_date, skipped) "
                                           "VALUES (?1, ?2, 1)");
            mark.bind(1, static_cast<int64_t>(series_id));
            bind_text(mark, 2, nominal);
            mark.exec();
            // The transaction is deleted only after the occurrence row has dropped its link to it.
            if (transaction_id) {
                sql::Statement drop(*connection, "DELETE FROM transactions WHERE id = ?");
                drop.bind(1, static_cast<int64_t>(*transaction_id));
                drop.exec();
            }
            // Returns the nominal date that was skipped, not the due date.
            return next.front().nominal;
        });
    });
}

void Database::end_series_after(std::int64_t series_id, const QDate& nominal)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            sql::Statement update(*connection, "UPDATE recurring_series SET end_date = ?, "
                                                  "updated_at = CURRENT_TIMESTAMP WHERE id = ?");
            // The given nominal date becomes the rule's last date; created_through is left as it
            // was.
            bind_text(update, 1, dates::to_text(nominal));
            update.bind(2, static_cast<int64_t>(series_id));
            if (update.exec() == 0) {
                throw NotFoundError("series " + std::to_string(series_id) + " no longer exists");
            }
            // Only open occurrences after that date, and due from today on, are removed. Settled
            // and past ones stay as ordinary transactions.
            remove_open_occurrences(*connection, series_id, "o.nominal_date > ?3", dates::to_text(nominal));
        });
    });
}

void Database::delete_series(std::int64_t series_id)
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            // "1 = 1" selects every open occurrence from today on. Settled and past ones are kept
            // as plain transactions.
            remove_open_occurrences(*connection, series_id, "1 = 1");
            // The rows of the occurrences that stay go with the series (cascade).
            sql::Statement drop(*connection, "DELETE FROM recurring_series WHERE id = ?");
            drop.bind(1, static_cast<int64_t>(series_id));
            drop.exec();
        });
    });
}

std::vector<SeriesOverview> Database::get_series() const
{
    auto connection = get_connection();
    return translating([&] {
        return store_detail::read_unit(*connection, [&] {
            std::vector<SeriesOverview> overviews;
            // Prepared once and rebound for each series.
            sql::Statement due(*connection, "SELECT t.due_date FROM recurring_occurrences o JOIN transactions t "
                                               "ON t.id = o.transaction_id WHERE o.series_id = ? AND o.nominal_date = ?");
            for (StoredSeries& stored : load_series(*connection)) {
                SeriesOverview overview;
                overview.series = std::move(stored.record);
                const auto next = upcoming(*connection, overview.series, 1);
                if (!next.empty()) {
                    overview.next = next.front();
                    // The rule's computed due date is the default. When the occurrence's
                    // transaction already exists, its stored due date replaces it, and that date
                    // may have been edited.
                    overview.next_due_date = dates::to_text(next.front().due);
                    due.bind(1, static_cast<int64_t>(overview.series.id));
                    bind_text(due, 2, dates::to_text(next.front().nominal));
                    if (due.step()) {
                        overview.next_due_date = text(due, 0);
                    }
                    due.reset();
                    if (overview.series.rule.max_count) {
                        // Worked example: max_count 12 and a next occurrence with index 4 give 8
                        // remaining, the next one included.
                        overview.remaining = *overview.series.rule.max_count - next.front().index;
                    }
                } else if (overview.series.rule.max_count) {
                    // A counted series with nothing left to come reports 0 remaining.
                    overview.remaining = 0;
                }
                overviews.push_back(std::move(overview));
            }
            return overviews;
        });
    });
}

std::optional<SeriesRecord> Database::get_series_by_id(std::int64_t series_id) const
{
    auto connection = get_connection();
    return translating([&]() -> std::optional<SeriesRecord> {
        // No unit of work here: one read of one series.
        auto found = load_series(*connection, series_id);
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front().record);
    });
}

std::optional<SeriesLink> Database::get_series_link(std::int64_t transaction_id) const
{
    auto connection = get_connection();
    return translating([&]() -> std::optional<SeriesLink> {
        sql::Statement query(*connection, "SELECT series_id, nominal_date, edited FROM recurring_occurrences "
                                             "WHERE transaction_id = ?");
        query.bind(1, static_cast<int64_t>(transaction_id));
        if (!query.step()) {
            return std::nullopt;
        }
        // Any nonzero edited value reads as true.
        return SeriesLink{query.column(0).int64(), text(query, 1), query.column(2).int32() != 0};
    });
}

std::vector<recurrence::Occurrence> Database::upcoming_occurrences(std::int64_t series_id, int limit) const
{
    auto connection = get_connection();
    return translating([&] {
        const auto stored = load_series(*connection, series_id);
        return stored.empty() ? std::vector<recurrence::Occurrence>{}
                              : upcoming(*connection, stored.front().record, limit);
    });
}

int Database::create_due_occurrences()
{
    auto connection = get_connection();
    return translating([&] {
        return write_unit(*connection, [&] {
            // The start-up lock is taken inside the unit, before any occurrence is created.
            store_detail::take_start_up_lock(*connection);
            return create_occurrences(*connection);
        });
    });
}

int Database::catch_up(sql::Connection& connection) const
{
    // On the catch-up's own thread, before any page reads the store: nothing
    // to announce here, but the other programs on a server hear of it.
    return translating([&] {
        // The change count is taken before the unit, so tell_others_if_changed can tell whether
        // this catch-up wrote anything.
        const long long before = total_changes(connection);
        return store_detail::write_unit(connection, [&] {
            store_detail::take_start_up_lock(connection);
            const int created = create_occurrences(connection);
            // The overdue sweep runs after the occurrences exist, so new ones that are already
            // past are swept in the same unit.
            sweep(connection, {store_sql::kOverdueMark});
            tell_others_if_changed(connection, before);
            return created;
        });
    });
}

void Database::start_catch_up()
{
    // A valid future means a catch-up was started and has not yet been collected by
    // finish_catch_up().
    if (catch_up_.valid()) {
        throw std::logic_error("a catch-up is running already");
    }
    // The connection is opened on the worker: opening it can fail too, and
    // then finish_catch_up() passes that on like any other failure.
    if (read_only_) {
        // Those who may write do the start-up's work.
        catch_up_ = std::async(std::launch::deferred, [] { return 0; });
        return;
    }
    // The worker opens its own connection and runs catch_up on it.
    catch_up_ = std::async(std::launch::async, [this] { return catch_up(*open_connection()); });
}

int Database::finish_catch_up()
{
    if (!catch_up_.valid()) {
        throw std::logic_error("no catch-up to finish");
    }
    // get() hands back the result or rethrows the worker's exception, and leaves the future
    // invalid, so a new catch-up can start.
    return catch_up_.get();
}

void Database::wait_for_catch_up() const
{
    if (catch_up_.valid()) {
        // Only waits: the future stays valid, and finish_catch_up() is still needed to collect it.
        catch_up_.wait();
    }
}

} // namespace tillwise
