// The realized balance and the chart read per-day totals that the file keeps
// with triggers: settled rows by the day they were settled, every row by its
// due day. Whoever writes the file (this program, another connection, the
// stock sqlite3 shell), the totals must equal the sums counted from scratch
// over the rows, to the cent, and the answers read from them must equal their
// plain definitions.
#include "bank/statement_line.h"
#include "store/data_file_maintenance.h"
#include "store/store_sql.h"
#include "store_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tillwise;
using tillwise::testing::RawFile;
using tillwise::testing::StoreTest;

namespace {

// The kept totals, each row a currency and day with its six figures; days
// whose rows are all gone may stay behind with nothing in them.
const char* const kKeptTotals =
    "SELECT currency, day, settled_in, settled_out, settled_rows, due_in, due_out, due_rows FROM day_totals "
    "WHERE settled_in != 0 OR settled_out != 0 OR settled_rows != 0 OR due_in != 0 OR due_out != 0 "
    "OR due_rows != 0 ORDER BY 1, 2";

// The same counted from the rows: a row received (money in) or paid (money
// out) counts on its paid date, or its due date where it has none; every row
// counts on its due date, money in as in and anything else as out.
const char* const kCountedTotals =
    "WITH rows AS (SELECT currency, direction, status, due_date, COALESCE(NULLIF(paid_date, ''), due_date) AS paid, "
    "CAST(round(amount * 100) AS INTEGER) AS cents FROM transactions WHERE currency IS NOT NULL), "
    "settled AS (SELECT currency, paid AS day, SUM(CASE WHEN direction = 'IN' THEN cents ELSE 0 END) AS i, "
    "SUM(CASE WHEN direction = 'IN' THEN 0 ELSE cents END) AS o, count(*) AS n FROM rows "
    "WHERE (direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID') GROUP BY 1, 2), "
    "due AS (SELECT currency, due_date AS day, SUM(CASE WHEN direction = 'IN' THEN cents ELSE 0 END) AS i, "
    "SUM(CASE WHEN direction = 'IN' THEN 0 ELSE cents END) AS o, count(*) AS n FROM rows GROUP BY 1, 2), "
    "days AS (SELECT currency, day FROM settled UNION SELECT currency, day FROM due) "
    "SELECT d.currency, d.day, COALESCE(s.i, 0), COALESCE(s.o, 0), COALESCE(s.n, 0), COALESCE(u.i, 0), "
    "COALESCE(u.o, 0), COALESCE(u.n, 0) FROM days d "
    "LEFT JOIN settled s ON s.currency = d.currency AND s.day = d.day "
    "LEFT JOIN due u ON u.currency = d.currency AND u.day = d.day ORDER BY 1, 2";

// The kept years, and the same counted from the kept days' definition: the
// settled rows per currency and year of their settled day (the first four
// characters of a day held as text).
const char* const kKeptYears =
    "SELECT currency, year, settled_in, settled_out, settled_rows FROM settled_years "
    "WHERE settled_in != 0 OR settled_out != 0 OR settled_rows != 0 ORDER BY 1, 2";
// Rows without a due date are left out here, as well as rows without a currency. A day held as
// text counts under its first four characters, so '2025-12-31' falls in 2025 and '20260101' in
// 2026. A day of any other type is kept whole as its own year, and the kept table must match that
// too.
const char* const kCountedYears =
    "WITH rows AS (SELECT currency, direction, COALESCE(NULLIF(paid_date, ''), due_date) AS paid, "
    "CAST(round(amount * 100) AS INTEGER) AS cents FROM transactions WHERE currency IS NOT NULL AND due_date IS NOT "
    "NULL AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID'))) "
    "SELECT currency, CASE WHEN typeof(paid) = 'text' THEN substr(paid, 1, 4) ELSE paid END AS year, "
    "SUM(CASE WHEN direction = 'IN' THEN cents ELSE 0 END), SUM(CASE WHEN direction = 'IN' THEN 0 ELSE cents END), "
    "count(*) FROM rows GROUP BY 1, 2 ORDER BY 1, 2";

// The realized balance by its definition, in whole cents.
long long plain_realized_cents(RawFile& file, const std::string& currency, const std::string& as_of)
{
    // Each row is rounded to whole cents before summing, so sums of REAL amounts cannot drift from
    // the integer totals. Money in adds and money out subtracts. The settled day is compared with
    // as_of as text, which orders ISO days by date, and with no matching rows COALESCE gives 0.
    // Example: 70.50 received and 3.25 paid, both on or before as_of, give 7050 - 325 = 6725.
    return file.number("SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN 1 ELSE -1 END * "
                       "CAST(round(amount * 100) AS INTEGER)), 0) FROM transactions WHERE currency = '" +
                       currency +
                       "' AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID')) "
                       "AND COALESCE(NULLIF(paid_date, ''), due_date) <= '" +
                       as_of + "'");
}

// Amounts are compared as whole cents, so a mismatch prints two integers.
long long cents(const Money& amount)
{
    return amount.cents();
}

class DayTotalsTest : public StoreTest {
protected:
    // The kept table against the rows, and the store's answers against their
    // definitions, to the cent.
    void expect_totals_as_counted(const std::string& after)
    {
        auto file = raw();
        // Both queries order by currency and day, so the result sets compare row by row. Every
        // counted day has at least one row behind it, so no counted row is all zeros; dropping the
        // kept table's emptied days is what lets the two sides be equal. ASSERT stops the helper
        // here, before the balance checks that would only repeat the mismatch.
        ASSERT_EQ(file.rows(kKeptTotals), file.rows(kCountedTotals)) << "after " << after;
        // The years are checked against their own definition, not summed from the kept days, so
        // years kept apart from the days must still agree with the rows.
        ASSERT_EQ(file.rows(kKeptYears), file.rows(kCountedYears)) << "after " << after;
        // The realized balance must be the stored starting balance plus the settled sum. With a
        // start of 10.50 and one received 70.50 on or before as_of, the store must answer 8100
        // cents.
        const long long start = cents(db().get_current_balance());
        for (const char* currency : {"RSD", "EUR"}) {
            // Two neighbouring days and both far ends are asked, so a settled row counted on the
            // wrong side of its day, or left out altogether, changes at least one answer.
            for (const QString& as_of : {day(-400), day(-75), day(-11), day(-10), day(0), day(400)}) {
                EXPECT_EQ(cents(db().get_realized_balance(as_of, QString::fromLatin1(currency))),
                          start + plain_realized_cents(file, currency, as_of.toStdString()))
                    << "after " << after << ", " << currency << " as of " << as_of.toStdString();
            }
            expect_day_flows_as_summed(QString::fromLatin1(currency), after);
        }
        // Only the EUR entry is read, as of today.
        const auto others = db().get_other_currency_figures(QStringLiteral("RSD"), day(0), day(-30), day(30));
        const long long eur = plain_realized_cents(file, "EUR", day(0).toStdString());
        // The settled EUR rows up to today, counted by the same settled-day rule as
        // plain_realized_cents; realized_rows must equal this count.
        const long long eur_rows = file.number(
            "SELECT count(*) FROM transactions WHERE currency = "
            "'EUR' AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID')) "
            "AND COALESCE(NULLIF(paid_date, ''), due_date) <= '" +
            day(0).toStdString() + "'");
        // Both stay 0 when the store lists no EUR entry, which passes only when no EUR row is
        // settled by today.
        long long eur_read = 0;
        long long eur_rows_read = 0;
        for (const CurrencyFigures& figures : others) {
            if (figures.currency == QStringLiteral("EUR")) {
                eur_read = cents(figures.realized);
                eur_rows_read = figures.realized_rows;
            }
        }
        EXPECT_EQ(eur_read, eur) << "after " << after;
        EXPECT_EQ(eur_rows_read, eur_rows) << "after " << after;
    }

    // The chart's days as the store answers them, against the rows summed
    // one by one: every status counts, the range's ends included.
    void expect_day_flows_as_summed(const QString& currency, const std::string& after)
    {
        // Keyed by due day, holding money in and money out. operator[] starts a new day at zero,
        // and the ordered map makes the comparison independent of the order in which rows come
        // back.
        std::map<QString, std::pair<long long, long long>> summed;
        TransactionFilter range;
        range.date_from = day(-80);
        range.date_to = day(5);
        for (const TransactionRecord& row : db().get_transactions(range)) {
            if (row.currency == currency) {
                // The binding refers into the map entry, so adding to in or out updates that day
                // directly.
                auto& [in, out] = summed[row.due_date];
                (row.direction == Direction::incoming ? in : out) += cents(row.amount);
            }
        }
        std::map<QString, std::pair<long long, long long>> read;
        for (const DayFlow& flow : db().get_daily_flows(day(-80), day(5), currency)) {
            // emplace returns false for a date already seen, so the store must answer each day
            // once.
            EXPECT_TRUE(read.emplace(flow.date, std::make_pair(cents(flow.incoming), cents(flow.outgoing))).second);
        }
        // Equal maps need the same days as well as the same sums. A day the store lists with
        // nothing in it, or a day with rows that it leaves out, fails here.
        EXPECT_EQ(read, summed) << "after " << after << " in " << currency.toStdString();
    }
};

// What a file of an older program lacks.
const std::string kWithoutTotals = "DROP TRIGGER day_totals_note_replaced; DROP TRIGGER day_totals_note_moved_onto; "
                                   "DROP TRIGGER day_totals_insert; DROP TRIGGER day_totals_insert_replacing; "
                                   "DROP TRIGGER day_totals_delete; DROP TRIGGER day_totals_update_settled; "
                                   "DROP TRIGGER day_totals_update_due; DROP TRIGGER day_totals_moved; "
                                   "DROP TABLE day_totals; DROP TABLE day_totals_replaced; DROP TABLE settled_years; ";

// The totals' triggers as an earlier version wrote them: the same days,
// without the years.
std::string triggers_keeping_days_only()
{
    std::string sql;
    for (const auto& trigger : store_sql::kDayTotalsTriggers) {
        std::string create = trigger.create;
        // Each statement starting with kKeepsYears is cut out through the "; " that ends it. The
        // search restarts from the beginning because erasing shifts everything after it.
        for (std::size_t at = create.find(store_sql::kKeepsYears); at != std::string::npos;
             at = create.find(store_sql::kKeepsYears)) {
            create.erase(at, create.find("; ", at) + 2 - at);
        }
        // Dropping and recreating under the same name leaves the file with the full set of trigger
        // names, only without the statements that keep the years.
        sql += std::string("DROP TRIGGER ") + trigger.name + "; " + create + "; ";
    }
    return sql;
}

// Picks the writes of the random test.
class RandomWrites {
public:
    // One seed gives one sequence of draws, so a failing run repeats exactly. other_ both answers
    // the id queries and makes the writes of another connection.
    RandomWrites(Database& db, RawFile& other, unsigned seed) : db_(db), other_(other), random_(seed) {}

    // Uniform over 0 to n - 1. n must be at least 1, which pick guards by checking its count
    // first.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // Days of the last weeks of one year and the first months of the next.
    QString day() { return QDate(2026, 1, 1).addDays(below(90) - 30).toString(Qt::ISODate); }
    std::string day_text() { return day().toStdString(); }
    // Whole cents, from a cent to a few thousand.
    Money amount() { return Money::from_cents(1 + below(400000)); }
    // Written as an SQL expression, so the file stores the division's REAL result: a draw of 12345
    // gives 12345 / 100.0, stored as 123.45.
    std::string amount_text() { return std::to_string(1 + below(400000)) + " / 100.0"; }
    const char* currency() { return below(4) == 0 ? "EUR" : "RSD"; }
    Direction direction() { return below(2) == 0 ? Direction::incoming : Direction::outgoing; }

    // An id of a row, or of none now and then.
    std::int64_t id()
    {
        // Asked on the raw connection, so rows written by either side are seen.
        const long long top = other_.number("SELECT COALESCE(max(id), 0) FROM transactions");
        // An empty table gives 1. Otherwise the id runs from 1 to two past the largest: with a
        // largest id of 10 it is one of 1 to 12, and ids 11 and 12 are free. Ids left by deleted
        // rows may be free too.
        return top == 0 ? 1 : 1 + below(static_cast<int>(top) + 2);
    }
    std::int64_t existing_id() { return pick("SELECT id FROM transactions"); }
    std::int64_t open_id()
    {
        // Only open rows above 1, so half of the amount, as the partial payment step takes it, is
        // still at least 50 cents.
        return pick("SELECT id FROM transactions WHERE status IN ('PLANNED', 'OVERDUE') AND amount > 1");
    }
    // One of the ids `rows` lists, drawn by the seed; 0 when there are none.
    std::int64_t pick(const std::string& rows)
    {
        // Counting first keeps below from being called with 0.
        const long long count = other_.number("SELECT count(*) FROM (" + rows + ")");
        if (count == 0) {
            // Callers test the id as a condition, so 0 skips their write.
            return 0;
        }
        // The query must select a column named id. Ordering by it makes the offset, and so the
        // pick, depend only on the seed and the rows.
        return other_.number(rows + " ORDER BY id LIMIT 1 OFFSET " + std::to_string(below(static_cast<int>(count))));
    }
    std::string row_values()
    {
        // Any status goes with any paid date. A planned row may carry a paid date, which the
        // definitions ignore for unsettled rows, and an incoming row marked PAID or an outgoing
        // one marked RECEIVED is not settled either.
        static const char* const kStatuses[] = {"PLANNED", "OVERDUE", "PAID", "RECEIVED"};
        // Odd days too: a day that is a year's four digits and more, and
        // one held as bytes that read as a year.
        static const char* const kPaid[] = {"NULL", "''", "'2026-03-01'", "'2026-03-20'", "'2025-12-31'",
                                            "'20260101'", "x'32303235'"};
        // The values follow kColumns: due day, direction, amount, currency, status, paid date. One
        // row in eight gets a NULL currency, which the counting queries leave out.
        return "'" + day_text() + "', '" + (below(2) == 0 ? "IN" : "OUT") + "', " + amount_text() + ", " +
               (below(8) == 0 ? std::string("NULL") : "'" + std::string(currency()) + "'") + ", '" +
               kStatuses[below(4)] + "', " + kPaid[below(7)];
    }

    Database& db_;
    RawFile& other_;
    std::mt19937 random_;
    // Ids of confirmed statements, undone newest first.
    std::vector<std::int64_t> imports_;
    // Ids of series that were added and not yet deleted.
    std::vector<std::int64_t> series_;
    // Runs across the whole test, so each statement line gets a key no earlier line used.
    int lines_ = 0;
};

// what names the step in failure messages and in the tally of steps taken; run makes the write.
struct Step {
    const char* what;
    std::function<void(RandomWrites&)> run;
};

std::vector<Step> steps()
{
    // The column order in which row_values writes its values.
    static const std::string kColumns = "(due_date, direction, amount, currency, status, paid_date)";
    return {
        {"the store adds a row",
         [](RandomWrites& w) { w.db_.add_transaction(w.day(), w.direction(), w.amount(), w.currency()); }},
        {"the store settles a row, with or without a paid date",
         [](RandomWrites& w) {
             // open_id gives 0 when no row is open. One time in three, no paid date is passed.
             if (const auto id = w.open_id()) {
                 w.db_.update_transaction_status(id, Status::paid,
                                                 w.below(3) == 0 ? std::nullopt : std::optional<QString>(w.day()));
             }
         }},
        {"the store turns a row back to planned",
         [](RandomWrites& w) {
             if (const auto id = w.existing_id()) {
                 w.db_.update_transaction_status(id, Status::planned);
             }
         }},
        {"the store edits a row's day, direction and amount",
         [](RandomWrites& w) {
             if (const auto id = w.existing_id()) {
                 w.db_.update_transaction(id, w.day(), w.direction(), w.amount(), std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt);
             }
         }},
        {"the store deletes a row",
         [](RandomWrites& w) {
             if (const auto id = w.existing_id()) {
                 w.db_.delete_transaction(id);
             }
         }},
        {"the store settles part of a payment",
         [](RandomWrites& w) {
             if (const auto id = w.open_id()) {
                 // The id was just picked from the table, so the record is there to dereference.
                 const Money open = w.db_.get_transaction_by_id(id)->amount;
                 // Half of the open amount, rounded down to the cent: 4.01 gives 200 cents.
                 w.db_.add_partial_payment(id, Money::from_cents(open.cents() / 2), w.day());
             }
         }},
        {"the store confirms a statement",
         [](RandomWrites& w) {
             std::vector<StatementLineEntry> lines;
             for (int i = 0; i < 4; ++i) {
                 StatementLineEntry line;
                 line.line_key = QStringLiteral("line-%1").arg(++w.lines_);
                 line.booking_date = w.day();
                 line.amount = w.amount();
                 line.direction = w.direction();
                 line.outcome = LineOutcome::created;
                 // The first settles an open payment whole, the second part of one.
                 if (const auto id = w.open_id(); id != 0 && i < 2) {
                     const TransactionRecord row = *w.db_.get_transaction_by_id(id);
                     line.outcome = i == 0 ? LineOutcome::matched : LineOutcome::partial;
                     line.transaction_id = id;
                     line.direction = row.direction;
                     // A matched line takes the payment's whole amount; a partial line takes half
                     // of it, rounded down to the cent.
                     line.amount = i == 0 ? row.amount : Money::from_cents(row.amount.cents() / 2);
                     // Only lines tied to a payment set a currency, taken from that payment.
                     line.currency = row.currency;
                 }
                 lines.push_back(line);
             }
             try {
                 // The import id is kept so a later step can undo this statement.
                 w.imports_.push_back(w.db_
                                          .confirm_statement(QStringLiteral("izvod.csv"), lines, QStringLiteral("RSD"),
                                                             bank::touched_payment_label)
                                          .import_id);
             } catch (const std::invalid_argument&) {
                 // One payment drawn for both lines: the statement is refused whole.
             }
         }},
        {"the store undoes a statement",
         [](RandomWrites& w) {
             // Popping first means the same import is never undone twice.
             if (!w.imports_.empty()) {
                 const std::int64_t import_id = w.imports_.back();
                 w.imports_.pop_back();
                 w.db_.undo_statement_import(import_id);
             }
         }},
        {"the store adds a daily series",
         [](RandomWrites& w) {
             SeriesRecord series;
             series.amount = w.amount();
             series.direction = w.direction();
             series.rule.unit = recurrence::Unit::day;
             // Every 1 to 20 days, starting on one of the five days from 2026-03-15.
             series.rule.every = 1 + w.below(20);
             series.rule.start = QDate(2026, 3, 15).addDays(w.below(5));
             // add_series returns the new id, which the edit-or-delete step picks from.
             w.series_.push_back(w.db_.add_series(series));
         }},
        {"the store edits or deletes a series",
         [](RandomWrites& w) {
             if (w.series_.empty()) {
                 return;
             }
             const std::int64_t id = w.series_[static_cast<std::size_t>(w.below(static_cast<int>(w.series_.size())))];
             if (w.below(3) == 0) {
                 // One time in three the series is deleted and its id leaves the list, so it is
                 // not picked again.
                 w.db_.delete_series(id);
                 std::erase(w.series_, id);
                 return;
             }
             // The record is read back whole, so only its amount changes.
             SeriesRecord series = *w.db_.get_series_by_id(id);
             series.amount = w.amount();
             w.db_.update_series(series);
         }},
        {"the store clears all data",
         [](RandomWrites& w) {
             // Only one draw in four clears, so the file is not emptied at most of the steps
             // taken. The kept ids go with it, since their rows and series are gone.
             if (w.below(4) == 0) {
                 w.db_.clear_all_user_data();
                 w.imports_.clear();
                 w.series_.clear();
             }
         }},
        {"another connection inserts rows",
         [](RandomWrites& w) {
             // Two rows in one statement, so the insert triggers run once per row within a single
             // write.
             w.other_.exec("INSERT INTO transactions " + kColumns + " VALUES (" + w.row_values() + "), (" +
                           w.row_values() + ")");
         }},
        {"another connection replaces a row by id",
         [](RandomWrites& w) {
             // When the id is taken, SQLite deletes the old row before inserting. With recursive
             // triggers off, as by default, that delete fires no delete trigger, yet the totals
             // must still lose the old row.
             w.other_.exec("INSERT OR REPLACE INTO transactions (id, due_date, direction, amount, currency, status, "
                           "paid_date) VALUES (" +
                           std::to_string(w.id()) + ", " + w.row_values() + ")");
         }},
        {"another connection inserts, ignored where the id is taken",
         [](RandomWrites& w) {
             // A taken id writes nothing, and the totals must stay as they were.
             w.other_.exec("INSERT OR IGNORE INTO transactions (id, due_date, direction, amount, currency, status, "
                           "paid_date) VALUES (" +
                           std::to_string(w.id()) + ", " + w.row_values() + ")");
         }},
        {"another connection moves a row onto another's id, replacing it",
         [](RandomWrites& w) {
             // The amount changes too, so a move and a change of amount reach the totals at once
             // while the row holding the target id is removed. When the table is empty,
             // existing_id gives 0 and nothing matches.
             w.other_.exec("UPDATE OR REPLACE transactions SET id = " + std::to_string(w.id()) +
                           ", amount = amount + 1 WHERE id = " + std::to_string(w.existing_id()));
         }},
        {"another connection moves rows onto their neighbours' ids, ignored where taken",
         [](RandomWrites& w) {
             // Rows whose next id is taken are skipped and keep their status. The rest become
             // PAID, which settles only outgoing rows.
             w.other_.exec("UPDATE OR IGNORE transactions SET id = id + 1, status = 'PAID' WHERE id % 3 = " +
                           std::to_string(w.below(3)));
         }},
        {"another connection's update breaks a rule and is ignored",
         [](RandomWrites& w) {
             // Every matched row breaks the rule on status, so OR IGNORE skips each one whole, and
             // neither change may reach the totals.
             w.other_.exec("UPDATE OR IGNORE transactions SET status = 'LOST', amount = 1 WHERE id % 2 = " +
                           std::to_string(w.below(2)));
         }},
        {"another connection replaces rows with recursive triggers on",
         [](RandomWrites& w) {
             const std::string replace =
                 w.below(2) == 0 ? "INSERT OR REPLACE INTO transactions (id, due_date, direction, amount, currency, "
                                   "status, paid_date) VALUES (" +
                                       std::to_string(w.id()) + ", " + w.row_values() + ")"
                                 : "UPDATE OR REPLACE transactions SET id = " + std::to_string(w.id()) +
                                       " WHERE id = " + std::to_string(w.existing_id());
             w.other_.exec("PRAGMA recursive_triggers = ON; " + replace + "; PRAGMA recursive_triggers = OFF");
         }},
        {"another connection changes many rows at once",
         [](RandomWrites& w) {
             static const char* const kChanges[] = {
                 "amount = amount * 2",
                 "status = CASE direction WHEN 'IN' THEN 'RECEIVED' ELSE 'PAID' END, paid_date = '2026-03-10'",
                 "due_date = date(due_date, '+1 day')",
                 "currency = CASE currency WHEN 'RSD' THEN 'EUR' ELSE 'RSD' END",
                 "direction = CASE direction WHEN 'IN' THEN 'OUT' ELSE 'IN' END",
                 "paid_date = ''",
                 "currency = NULL",
             };
             // The change goes to the ids with one remainder by 4. Setting the currency to NULL
             // takes those rows out of every count.
             w.other_.exec(std::string("UPDATE transactions SET ") + kChanges[w.below(7)] +
                           " WHERE id % 4 = " + std::to_string(w.below(4)));
         }},
        {"another connection deletes many rows at once",
         [](RandomWrites& w) {
             w.other_.exec("DELETE FROM transactions WHERE id % 5 = " + std::to_string(w.below(5)));
         }},
    };
}

} // namespace

TEST_F(DayTotalsTest, EqualTheRowsAfterEveryStepOfSeededRandomWrites)
{
    // A nonzero start of 1050 cents, so a balance that leaves the start out fails.
    db().set_setting("current_balance", "10.5");
    const std::vector<Step> all = steps();
    auto other = raw();
    // A fixed seed keeps every run to the same sequence of writes.
    RandomWrites writes(db(), other, 20261217);
    // Keyed by the step's label, so the labels must differ for the count of kinds taken to match
    // the number of steps.
    std::map<std::string, int> taken;
    long long most_days = 0;
    for (int step = 0; step < 200; ++step) {
        const Step& chosen = all[static_cast<std::size_t>(writes.below(static_cast<int>(all.size())))];
        chosen.run(writes);
        ++taken[chosen.what];
        // The message names the step number and the write, which with the fixed seed is enough to
        // replay it.
        expect_totals_as_counted("step " + std::to_string(step) + ": " + chosen.what);
        // An ASSERT inside the helper only leaves the helper. Stopping here keeps one mismatch
        // from failing every later step too.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // The most days with settled rows seen at any step, checked below.
        most_days = std::max(most_days, other.number("SELECT count(*) FROM day_totals WHERE settled_rows > 0"));
    }
    // Every kind of write came up, and the totals were never trivially empty.
    EXPECT_EQ(taken.size(), all.size());
    EXPECT_GT(most_days, 5);
}

TEST_F(DayTotalsTest, WritesThroughTheStockShellKeepThemToo)
{
    // Empty when no sqlite3 is found on the search path.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    }
    // The one row the shell settles next.
    db().add_transaction(day(-5), Direction::incoming, Money::from_real(30.5));
    const auto run_shell = [&](const char* sql) {
        QProcess process;
        // The shell gets the data file and the SQL as its arguments, runs the SQL and exits.
        process.start(shell, {path(QStringLiteral("tillwise.db")), QString::fromLatin1(sql)});
        // Waits up to ten seconds; a nonzero exit prints the shell's errors.
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    // Every row, here the only one, is settled by a connection the store has no part in, so only
    // the file's own triggers can keep the totals.
    run_shell("UPDATE transactions SET status = 'RECEIVED', paid_date = '2026-03-14'");
    expect_totals_as_counted("the shell settled a row");
    // An insert and a delete in one shell run; 30.5 matches only the row the store added.
    run_shell("INSERT INTO transactions (due_date, direction, amount, status) VALUES ('2026-03-14', 'OUT', 4.25, "
              "'PAID'); DELETE FROM transactions WHERE amount = 30.5");
    expect_totals_as_counted("the shell inserted one settled row and deleted another");
    // Every row is replaced by its own id with new values, which goes through REPLACE's delete
    // without delete triggers.
    run_shell("INSERT OR REPLACE INTO transactions (id, due_date, direction, amount, status) "
              "SELECT id, '2026-03-01', 'IN', 7.75, 'RECEIVED' FROM transactions");
    expect_totals_as_counted("the shell replaced a row by id");
    // Only the paid 4.25 was left, and it came back as a received 7.75. The balance equals 7.75
    // only if the paid row it replaced left the totals.
    EXPECT_EQ(db().get_realized_balance(), money(7.75));
}

// Files that come without the totals, or with totals nobody kept, are
// counted afresh when opened: an older program's file (with the totals that
// program kept, which go), a file whose transactions table was rebuilt by
// the upgrade (which drops its triggers), one whose triggers someone
// removed, and an imported file.
TEST_F(DayTotalsTest, AreCountedAfreshWhenAFileOpensWithoutThemOrWithoutTheirTriggers)
{
    // Three settled rows. RSD money in settles on 03-02. RSD money out settles on its due day,
    // 03-01, since it has no paid date. EUR money in settles on 03-03.
    const std::string settled_rows =
        "INSERT INTO transactions (due_date, direction, amount, currency, status, paid_date) VALUES "
        "('2026-03-01', 'IN', 200.5, 'RSD', 'RECEIVED', '2026-03-02'), "
        "('2026-03-01', 'OUT', 50.25, 'RSD', 'PAID', NULL), ('2026-03-03', 'IN', 1.5, 'EUR', 'RECEIVED', NULL)";
    // Two of the tables and triggers an earlier version kept, recounting a
    // day at every write.
    const std::string earlier_totals =
        "CREATE TABLE settled_day_totals (currency TEXT NOT NULL, settled_on NOT NULL, inflows REAL NOT NULL, "
        "outflows REAL NOT NULL, PRIMARY KEY (currency, settled_on)) WITHOUT ROWID; "
        "CREATE TRIGGER settled_day_totals_delete AFTER DELETE ON transactions BEGIN "
        "DELETE FROM settled_day_totals WHERE currency = old.currency; END; "
        "CREATE INDEX settled_transactions_by_day ON transactions(currency, COALESCE(NULLIF(paid_date, ''), "
        "due_date)) WHERE status IN ('PAID', 'RECEIVED'); ";
    // Each case is SQL run on a freshly made file while the store is closed, before the file is
    // opened again.
    const struct {
        const char* what;
        std::string before_open;
    } cases[] = {
        {"an older program's file", kWithoutTotals + settled_rows},
        {"an earlier version's file with its own totals", kWithoutTotals + earlier_totals + settled_rows},
        {"a file whose insert trigger was removed and totals left stale",
         "DROP TRIGGER day_totals_insert; " + settled_rows + "; UPDATE day_totals SET settled_in = 999"},
        {"a file whose update trigger was removed",
         settled_rows + "; DROP TRIGGER day_totals_update_due; UPDATE transactions SET due_date = '2026-02-01'"},
        {"a file without the table of replaced rows", settled_rows + "; DROP TABLE day_totals_replaced"},
        {"a file that kept its days but no years",
         settled_rows + "; DROP TABLE settled_years"},
        {"the previous version's file, its years kept by triggers on the days",
         settled_rows + "; DROP TABLE settled_years; CREATE TABLE year_totals (currency TEXT NOT NULL, year NOT NULL, "
                        "settled_in INTEGER NOT NULL, settled_out INTEGER NOT NULL, settled_rows INTEGER NOT NULL, "
                        "PRIMARY KEY (currency, year)) WITHOUT ROWID; CREATE TRIGGER year_totals_insert AFTER INSERT ON "
                        "day_totals BEGIN INSERT INTO year_totals VALUES (new.currency, substr(new.day, 1, 4), "
                        "new.settled_in, new.settled_out, new.settled_rows) ON CONFLICT DO NOTHING; END"},
        {"a file whose triggers an earlier version wrote, keeping the days only, with its years left stale",
         settled_rows + "; " + triggers_keeping_days_only() +
             "UPDATE transactions SET paid_date = '2026-03-09' WHERE paid_date IS NOT NULL; "
             "INSERT INTO transactions (due_date, direction, amount, currency, status) VALUES "
             "('2027-01-02', 'OUT', 3.25, 'RSD', 'PAID'); UPDATE settled_years SET settled_in = 999"},
        {"the previous version's file, with an index for the money questions alone",
         settled_rows + "; CREATE INDEX transactions_money_by_due ON transactions(due_date, currency, direction, "
                        "status, amount)"},
        {"a file whose transactions table was rebuilt without them",
         "CREATE TABLE copy AS SELECT * FROM transactions; DROP TABLE transactions; "
         "CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, due_date DATE NOT NULL, "
         "direction TEXT NOT NULL, amount REAL NOT NULL, currency TEXT DEFAULT 'RSD', partner_id INTEGER, "
         "category_id INTEGER, description TEXT, status TEXT NOT NULL DEFAULT 'PLANNED' "
         "CHECK(status IN ('PLANNED', 'PAID', 'OVERDUE')), paid_date DATE, note TEXT, "
         "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP); "
         "INSERT INTO transactions SELECT * FROM copy; DROP TABLE copy; "
         "INSERT INTO transactions (due_date, direction, amount, status, paid_date) VALUES "
         "('2026-03-01', 'OUT', 50.25, 'PAID', NULL), ('2026-03-04', 'OUT', 6.5, 'PAID', '2026-03-05')"},
    };
    for (const auto& c : cases) {
        // The store is closed and the file removed, so every case starts from nothing.
        db_.reset();
        QFile::remove(path(QStringLiteral("tillwise.db")));
        // Opening once writes the current schema, totals and triggers included.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
        // Closed again, so the case's SQL runs with no store connection open.
        db_.reset();
        raw().exec(c.before_open);
        // This open must find what the case changed and count the totals afresh.
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
        // Every case leaves settled rows, so a recount leaves at least one day.
        EXPECT_GT(raw().number("SELECT count(*) FROM day_totals"), 0) << c.what;
        // Leftovers of earlier versions must be gone. LIKE 'settled%' also catches the earlier
        // table, trigger and index, while settled_years is the current table and is let through.
        EXPECT_EQ(raw().number("SELECT count(*) FROM sqlite_master WHERE (name LIKE 'settled%' AND "
                               "name != 'settled_years') OR name LIKE 'year_totals%' OR "
                               "name = 'transactions_money_by_due'"),
                  0)
            << c.what;
        expect_totals_as_counted(c.what);
        // The triggers are back: a write afterwards keeps the totals.
        raw().exec("UPDATE transactions SET amount = amount + 0.5");
        expect_totals_as_counted(std::string(c.what) + ", then a write");
    }

    // An imported file is opened, and so set up, before it takes the data
    // file's place.
    db_.reset();
    {
        // Opened and closed within the block, so source.db exists with the current schema before
        // its totals are removed.
        Database source(QStringLiteral("source.db"));
    }
    // The source then looks like an older program's file holding the three rows.
    RawFile(path(QStringLiteral("source.db"))).exec(kWithoutTotals + settled_rows);
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    DataFileMaintenance(db()).import_from(path(QStringLiteral("source.db")));
    EXPECT_EQ(raw().number("SELECT count(*) FROM day_totals"), 3); // two days, two currencies
    // The import must arrive already counted, which the comparison with the rows checks.
    expect_totals_as_counted("an import");
}

// While a trigger is missing (someone dropped one in the shell while the
// program runs), the totals could be stale: the balance, the other
// currencies' balances and the chart's days are counted from the rows instead.
TEST_F(DayTotalsTest, WithoutTheirTriggersTheBalanceAndTheChartDaysAreCountedFromTheRows)
{
    // The incoming row is settled on day -1 but due on day -3, so its settled total and its chart
    // day differ.
    const auto id = db().add_transaction(day(-3), Direction::incoming, Money::from_real(70.5));
    db().update_transaction_status(id, Status::paid, day(-1));
    const auto euros =
        db().add_transaction(day(-4), Direction::outgoing, Money::from_real(3.25), QStringLiteral("EUR"));
    db().update_transaction_status(euros, Status::paid);
    // Without the update triggers, adding 10 to every amount leaves the kept totals as they were.
    raw().exec("DROP TRIGGER day_totals_update_settled; DROP TRIGGER day_totals_update_due; "
               "UPDATE transactions SET amount = amount + 10");
    // The kept RSD total still holds the old 70.50, in cents.
    EXPECT_EQ(raw().value("SELECT settled_in FROM day_totals WHERE currency = 'RSD' AND day = '" +
                          day(-1).toStdString() + "'"),
              "7050"); // stale
    // 70.50 plus 10: the store answers from the rows, not from the stale totals.
    EXPECT_EQ(db().get_realized_balance(), money(80.5));
    const auto others = db().get_other_currency_figures(QStringLiteral("RSD"), day(0), day(-30), day(30));
    ASSERT_EQ(others.size(), 1U);
    // The EUR row paid out 3.25 plus 10.
    EXPECT_EQ(others[0].realized, money(-13.25));
    EXPECT_EQ(others[0].realized_rows, 1);
    // The chart counts the incoming row on its due day, -3, not on the day it was settled.
    const std::vector<DayFlow> flows = db().get_daily_flows(day(-5), day(5), QStringLiteral("RSD"));
    ASSERT_EQ(flows.size(), 1U);
    EXPECT_EQ(flows[0].date, day(-3));
    EXPECT_EQ(flows[0].incoming, money(80.5));
    EXPECT_EQ(flows[0].outgoing, money(0.0));

    // A statement confirmed meanwhile (which changes the totals by set, its
    // triggers off) leaves the file as it found it, rather than putting the
    // triggers back over stale totals; the next open counts them afresh.
    StatementLineEntry line;
    line.line_key = QStringLiteral("kiosk-1");
    line.booking_date = day(-1);
    line.amount = money(4.5);
    line.direction = Direction::incoming;
    line.outcome = LineOutcome::created;
    db().confirm_statement(QStringLiteral("izvod.csv"), {line}, QStringLiteral("RSD"), bank::touched_payment_label);
    // Both dropped triggers are still missing after the statement.
    EXPECT_EQ(raw().number("SELECT count(*) FROM sqlite_master WHERE name IN ('day_totals_update_settled', "
                           "'day_totals_update_due')"),
              0);
    // The created line of 4.50 counts as settled money in: 80.50 plus 4.50, again read from the
    // rows.
    EXPECT_EQ(db().get_realized_balance(), money(85.0));
    db_.reset();
    // Reopening with the triggers missing counts the totals afresh, which the check below
    // confirms.
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    expect_totals_as_counted("a statement confirmed while two triggers were missing, then an open");
}
