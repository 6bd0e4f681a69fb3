// The realized balance reads per-day totals of the settled rows, and the
// chart per-day totals of every row by due date; the file keeps both with
// triggers. Whoever writes the file (this program, another connection, the
// stock sqlite3 shell), the totals must equal the sums counted from scratch
// over the rows, and the balance must equal its plain definition.
#include "store/data_file_maintenance.h"
#include "store_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tillwise;
using tillwise::testing::RawFile;
using tillwise::testing::StoreTest;

namespace {

// The day totals as they would be counted from scratch.
const std::string kCountedDays =
    "SELECT currency, COALESCE(NULLIF(paid_date, ''), due_date) AS day, "
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0) AS i, "
    "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) AS o FROM transactions "
    "WHERE currency IS NOT NULL AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND "
    "status = 'PAID')) GROUP BY 1, 2";
const std::string kCountedTotals = kCountedDays + " ORDER BY 1, 2";
const char* const kKeptTotals =
    "SELECT currency, settled_on, inflows, outflows FROM settled_day_totals ORDER BY 1, 2";

// The same days grouped by their first `characters` characters (7 a month,
// 4 a year), with the number of days, in the table's order.
std::string counted_by_prefix(int characters)
{
    return "SELECT currency, substr(day, 1, " + std::to_string(characters) + "), SUM(i), SUM(o), COUNT(*) FROM (" +
           kCountedDays + ") GROUP BY 1, 2 ORDER BY 1, 2";
}
const std::string kCountedMonthTotals = counted_by_prefix(7);
const char* const kKeptMonthTotals =
    "SELECT currency, month, inflows, outflows, days FROM settled_month_totals ORDER BY 1, 2";
const std::string kCountedYearTotals = counted_by_prefix(4);
const char* const kKeptYearTotals =
    "SELECT currency, year, inflows, outflows, days FROM settled_year_totals ORDER BY 1, 2";

// Every row's day totals by due date, whatever its status, as counted from
// scratch: what the chart reads.
const char* const kCountedDueTotals =
    "SELECT currency, due_date, COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0), "
    "COALESCE(SUM(CASE WHEN direction = 'IN' THEN NULL ELSE amount END), 0.0) FROM transactions "
    "WHERE currency IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2";
const char* const kKeptDueTotals = "SELECT currency, due_date, inflows, outflows FROM due_day_totals ORDER BY 1, 2";

// The realized balance by its definition: settled rows of the currency whose
// settlement day (paid_date, else due_date) is no later than the date.
double plain_realized(RawFile& file, const std::string& currency, const std::string& as_of)
{
    const std::string sql =
        "SELECT COALESCE(SUM(CASE WHEN direction = 'IN' THEN amount END), 0.0) - "
        "COALESCE(SUM(CASE WHEN direction = 'OUT' THEN amount END), 0.0) FROM transactions WHERE currency = '" +
        currency +
        "' AND ((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = 'PAID')) "
        "AND COALESCE(NULLIF(paid_date, ''), due_date) <= '" +
        as_of + "'";
    return std::stod(file.value(sql));
}

class SettledTotalsTest : public StoreTest {
protected:
    // Amounts are sums of halves and quarters, which doubles hold exactly, so
    // kept and counted totals agree to the last bit in any order of addition.
    void expect_totals_as_counted(const std::string& after)
    {
        auto file = raw();
        EXPECT_EQ(file.rows(kKeptTotals), file.rows(kCountedTotals)) << "after " << after;
        EXPECT_EQ(file.rows(kKeptMonthTotals), file.rows(kCountedMonthTotals)) << "after " << after;
        EXPECT_EQ(file.rows(kKeptYearTotals), file.rows(kCountedYearTotals)) << "after " << after;
        EXPECT_EQ(file.rows(kKeptDueTotals), file.rows(kCountedDueTotals)) << "after " << after;
        const double start = db().get_current_balance();
        for (const char* currency : {"RSD", "EUR"}) {
            for (const QString& as_of : {day(-400), day(-11), day(-10), day(-2), day(0), day(5), day(400)}) {
                EXPECT_EQ(db().get_realized_balance(as_of, QString::fromLatin1(currency)),
                          start + plain_realized(file, currency, as_of.toStdString()))
                    << "after " << after << ", " << currency << " as of " << as_of.toStdString();
            }
        }
    }

    std::int64_t last_id() { return raw().number("SELECT COALESCE(max(id), 0) FROM transactions"); }
};

struct Write {
    const char* what;
    std::function<void(Database&, RawFile&, std::int64_t last)> run;
};

// Writes of every kind the file may meet, each followed by the check.
std::vector<Write> writes_of_every_kind()
{
    const auto day = [](int offset) { return QDate(2026, 3, 15).addDays(offset).toString(Qt::ISODate); };
    return {
        {"the store adds a row due in the past",
         [=](Database& db, RawFile&, std::int64_t) { db.add_transaction(day(-10), Direction::incoming, 100.25); }},
        {"the store marks it received with a paid date",
         [=](Database& db, RawFile&, std::int64_t last) {
             db.update_transaction_status(last, Status::paid, day(-2));
         }},
        {"the store adds an outgoing row and marks it paid without a date",
         [=](Database& db, RawFile&, std::int64_t) {
             const auto id = db.add_transaction(day(-11), Direction::outgoing, 40.5, "EUR");
             db.update_transaction_status(id, Status::paid);
         }},
        {"the store edits a settled row's amount and due date",
         [=](Database& db, RawFile&, std::int64_t last) {
             db.update_transaction(last, day(-3), Direction::outgoing, 41.75, std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt);
         }},
        {"the store adds two more settled rows on one day",
         [=](Database& db, RawFile&, std::int64_t) {
             for (const double amount : {7.5, 12.25}) {
                 const auto id = db.add_transaction(day(-20), Direction::outgoing, amount);
                 db.update_transaction_status(id, Status::paid, day(-10));
             }
         }},
        {"the store turns a settled row back to planned",
         [=](Database& db, RawFile&, std::int64_t last) { db.update_transaction_status(last, Status::planned); }},
        {"the store deletes a settled row",
         [=](Database& db, RawFile&, std::int64_t last) { db.delete_transaction(last - 1); }},
        {"another connection inserts settled rows, one with an empty paid date",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("INSERT INTO transactions (due_date, direction, amount, currency, status, paid_date) VALUES "
                       "('2026-03-01', 'IN', 500.5, 'RSD', 'RECEIVED', ''), "
                       "('2026-03-01', 'OUT', 20.25, 'RSD', 'PAID', NULL), "
                       "('2026-02-01', 'IN', 8.75, 'EUR', 'RECEIVED', '2026-03-20')");
         }},
        {"another connection moves a settled row to another currency",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("UPDATE transactions SET currency = 'EUR' WHERE amount = 500.5");
         }},
        {"another connection moves a paid date into the future",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("UPDATE transactions SET paid_date = '2026-04-01' WHERE amount = 20.25");
         }},
        {"another connection turns a received row's direction around",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("UPDATE transactions SET direction = 'OUT' WHERE amount = 100.25");
         }},
        {"another connection takes a settled row's currency away",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("UPDATE transactions SET currency = NULL WHERE amount = 8.75");
         }},
        {"another connection replaces a settled row by id with one on another day",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("INSERT OR REPLACE INTO transactions (id, due_date, direction, amount, currency, status) "
                       "SELECT id, '2026-01-05', 'IN', 3.5, 'RSD', 'RECEIVED' FROM transactions WHERE amount = 500.5");
         }},
        {"another connection's ignored insert names an existing settled row",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("INSERT OR IGNORE INTO transactions (id, due_date, direction, amount, currency, status) "
                       "SELECT id, '2026-01-06', 'IN', 9.5, 'RSD', 'RECEIVED' FROM transactions WHERE amount = 3.5");
         }},
        {"another connection moves a row onto a settled row's id, replacing it",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("UPDATE OR REPLACE transactions SET id = (SELECT id FROM transactions WHERE amount = 3.5) "
                       "WHERE amount = 20.25");
         }},
        {"another connection doubles every amount and deletes every other row",
         [](Database&, RawFile& file, std::int64_t) {
             file.exec("UPDATE transactions SET amount = amount * 2; DELETE FROM transactions WHERE id % 2 = 0");
         }},
        {"the store clears all data, then another connection adds a settled row",
         [](Database& db, RawFile& file, std::int64_t) {
             db.clear_all_user_data();
             file.exec("INSERT INTO transactions (due_date, direction, amount, currency, status, paid_date) "
                       "VALUES ('2026-03-02', 'IN', 64.5, 'RSD', 'RECEIVED', '2026-03-03')");
         }},
    };
}

// What a file of an older program lacks.
const std::string kWithoutTotals =
    "DROP TRIGGER settled_day_totals_before_insert; DROP TRIGGER settled_day_totals_before_update; "
    "DROP TRIGGER settled_day_totals_insert; DROP TRIGGER settled_day_totals_update; "
    "DROP TRIGGER settled_day_totals_delete; DROP TABLE settled_day_totals; DROP TABLE settled_days_pending; "
    "DROP TABLE settled_month_totals; DROP TABLE settled_year_totals; "
    "DROP TRIGGER due_day_totals_before_insert; DROP TRIGGER due_day_totals_before_update; "
    "DROP TRIGGER due_day_totals_insert; DROP TRIGGER due_day_totals_update; DROP TRIGGER due_day_totals_delete; "
    "DROP TRIGGER due_day_totals_insert_pending; DROP TRIGGER due_day_totals_delete_pending; "
    "DROP TABLE due_day_totals; DROP TABLE due_days_pending; ";

} // namespace

TEST_F(SettledTotalsTest, EqualTheRowsCountedFromScratchAfterEveryKindOfWrite)
{
    db().set_setting("current_balance", "10.5");
    for (const Write& write : writes_of_every_kind()) {
        {
            auto file = raw();
            write.run(db(), file, last_id());
        }
        expect_totals_as_counted(write.what);
    }
    // The last check saw rows, so the tables were not trivially empty.
    EXPECT_EQ(raw().number("SELECT count(*) FROM settled_day_totals"), 1);
    EXPECT_EQ(raw().number("SELECT count(*) FROM due_day_totals"), 1);
}

// The chart's days, as the store answers them, against the rows summed one by
// one: every status counts, each currency alone, the range's ends included.
TEST_F(SettledTotalsTest, DayFlowsEqualTheRowsSummedAfterEveryKindOfWrite)
{
    const auto day = [](int offset) { return QDate(2026, 3, 15).addDays(offset).toString(Qt::ISODate); };
    int days_seen = 0;
    for (const Write& write : writes_of_every_kind()) {
        {
            auto file = raw();
            write.run(db(), file, last_id());
        }
        for (const QString currency : {QStringLiteral("RSD"), QStringLiteral("EUR")}) {
            std::map<QString, std::pair<double, double>> summed;
            TransactionFilter range;
            range.date_from = day(-10);
            range.date_to = day(5);
            for (const TransactionRecord& row : db().get_transactions(range)) {
                if (row.currency == currency) {
                    auto& [in, out] = summed[row.due_date];
                    (row.direction == Direction::incoming ? in : out) += row.amount;
                }
            }
            std::map<QString, std::pair<double, double>> read;
            for (const DayFlow& flow : db().get_daily_flows(day(-10), day(5), currency)) {
                EXPECT_TRUE(read.emplace(flow.date, std::make_pair(flow.incoming, flow.outgoing)).second);
            }
            EXPECT_EQ(read, summed) << "after " << write.what << " in " << currency.toStdString();
            days_seen += static_cast<int>(read.size());
        }
    }
    EXPECT_GT(days_seen, 0);
}

TEST_F(SettledTotalsTest, WritesThroughTheStockShellKeepThemToo)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    }
    db().add_transaction(day(-5), Direction::incoming, 30.5);
    const auto run_shell = [&](const char* sql) {
        QProcess process;
        process.start(shell, {path(QStringLiteral("tillwise.db")), QString::fromLatin1(sql)});
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    run_shell("UPDATE transactions SET status = 'RECEIVED', paid_date = '2026-03-14'");
    expect_totals_as_counted("the shell settled a row");
    run_shell("INSERT INTO transactions (due_date, direction, amount, status) VALUES ('2026-03-14', 'OUT', 4.25, "
              "'PAID'); DELETE FROM transactions WHERE amount = 30.5");
    expect_totals_as_counted("the shell inserted one settled row and deleted another");
    EXPECT_EQ(db().get_realized_balance(), -4.25);
}

// Files that come without the totals, or with totals nobody kept, are
// counted afresh when opened: an older program's file, a file whose
// transactions table was rebuilt by the upgrade (which drops its triggers),
// one whose triggers someone removed, and an imported file.
TEST_F(SettledTotalsTest, AreCountedAfreshWhenAFileOpensWithoutThemOrWithoutTheirTriggers)
{
    const std::string settled_rows =
        "INSERT INTO transactions (due_date, direction, amount, currency, status, paid_date) VALUES "
        "('2026-03-01', 'IN', 200.5, 'RSD', 'RECEIVED', '2026-03-02'), "
        "('2026-03-01', 'OUT', 50.25, 'RSD', 'PAID', NULL), ('2026-03-03', 'IN', 1.5, 'EUR', 'RECEIVED', NULL)";
    const struct {
        const char* what;
        std::string before_open;
    } cases[] = {
        {"an older program's file", kWithoutTotals + settled_rows},
        {"a file with the day totals but not the month totals",
         "DROP TRIGGER settled_month_totals_insert; DROP TRIGGER settled_month_totals_update; "
         "DROP TRIGGER settled_month_totals_delete; DROP TABLE settled_month_totals; " +
             settled_rows},
        {"a file whose month totals lost a trigger and went stale",
         "DROP TRIGGER settled_month_totals_insert; " + settled_rows},
        {"a file with the month totals but not the year totals",
         "DROP TRIGGER settled_year_totals_insert; DROP TRIGGER settled_year_totals_update; "
         "DROP TRIGGER settled_year_totals_delete; DROP TABLE settled_year_totals; " +
             settled_rows},
        {"a file whose year totals lost a trigger and went stale",
         "DROP TRIGGER settled_year_totals_insert; " + settled_rows},
        {"a file whose triggers were removed and totals left stale",
         "DROP TRIGGER settled_day_totals_insert; " + settled_rows + "; UPDATE settled_day_totals SET inflows = 999"},
        {"a file whose due-day triggers were removed and totals left stale",
         "DROP TRIGGER due_day_totals_insert; " + settled_rows + "; UPDATE due_day_totals SET outflows = 999"},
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
        db_.reset();
        QFile::remove(path(QStringLiteral("tillwise.db")));
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
        db_.reset();
        raw().exec(c.before_open);
        db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
        EXPECT_GT(raw().number("SELECT count(*) FROM settled_day_totals"), 0) << c.what;
        EXPECT_GT(raw().number("SELECT count(*) FROM due_day_totals"), 0) << c.what;
        expect_totals_as_counted(c.what);
        // The triggers are back: a write afterwards keeps the totals.
        raw().exec("UPDATE transactions SET amount = amount + 0.5");
        expect_totals_as_counted(std::string(c.what) + ", then a write");
    }

    // An imported file is opened, and so set up, before it takes the data
    // file's place.
    db_.reset();
    {
        Database source(QStringLiteral("source.db"));
    }
    RawFile(path(QStringLiteral("source.db"))).exec(kWithoutTotals + settled_rows);
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), kShortWaitMs);
    DataFileMaintenance(db()).import_from(path(QStringLiteral("source.db")));
    EXPECT_EQ(raw().number("SELECT count(*) FROM settled_day_totals"), 3);
    EXPECT_EQ(raw().number("SELECT count(*) FROM due_day_totals"), 2); // two days, two currencies
    expect_totals_as_counted("an import");
}

// While the triggers are missing (someone dropped one in the shell while the
// program runs), the totals could be stale: the balance and the chart's days
// are counted from the rows instead.
TEST_F(SettledTotalsTest, WithoutTheirTriggersTheBalanceAndTheChartDaysAreCountedFromTheRows)
{
    const auto id = db().add_transaction(day(-3), Direction::incoming, 70.5);
    db().update_transaction_status(id, Status::paid, day(-1));
    raw().exec("DROP TRIGGER settled_day_totals_update; UPDATE transactions SET amount = 80.25");
    EXPECT_EQ(raw().value("SELECT inflows FROM settled_day_totals"), "70.5"); // stale
    EXPECT_EQ(db().get_realized_balance(), 80.25);

    // The chart's day totals likewise.
    raw().exec("DROP TRIGGER due_day_totals_update; UPDATE transactions SET amount = 90.5");
    EXPECT_EQ(raw().value("SELECT inflows FROM due_day_totals"), "80.25"); // stale
    const std::vector<DayFlow> flows = db().get_daily_flows(day(-5), day(5), QStringLiteral("RSD"));
    ASSERT_EQ(flows.size(), 1U);
    EXPECT_EQ(flows[0].date, day(-3));
    EXPECT_EQ(flows[0].incoming, 90.5);
    EXPECT_EQ(flows[0].outgoing, 0.0);
}
