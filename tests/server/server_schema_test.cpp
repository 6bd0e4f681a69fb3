// The server's tables against the file's: the same tables, columns, keys,
// checks and data triggers, and the setting up that two programs may start
// at once.

#include "support/core/scratch_postgres.h"

#include "store/database.h"
#include "store/errors.h"
#include "store/server_schema.h"
#include "store/sql.h"
#include "store/store_sql.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tillwise::testing {
namespace {

// Every row of `query`, its columns joined by '|' (NULL as "null"), the rows by ';'.
std::string rows_of(sql::Connection& connection, const std::string& query)
{
    // Worked example: rows (1, 'a') and (2, NULL) give "1|a;2|null". No rows give an empty string,
    // which the trigger cases compare against "" for an empty table.
    sql::Statement statement(connection, query);
    std::string out;
    bool first_row = true;
    while (statement.step()) {
        out += first_row ? "" : ";";
        first_row = false;
        for (int i = 0; i < statement.column_count(); ++i) {
            const sql::Column column = statement.column(i);
            out += (i > 0 ? "|" : "") + (column.is_null() ? std::string("null") : column.string());
        }
    }
    return out;
}

long long number_of(sql::Connection& connection, const std::string& query)
{
    sql::Statement statement(connection, query);
    // -1 when the query gives no row, which keeps a missing row apart from a count of 0.
    return statement.step() ? statement.column(0).int64() : -1;
}

// The first column of every row of a query that takes one text.
std::vector<std::string> column_of(sql::Connection& connection, const std::string& query, const std::string& value)
{
    // The value is bound as parameter 1, so one helper runs the same kind of catalog question
    // against both the SQLite file and the server.
    sql::Statement statement(connection, query);
    statement.bind(1, value);
    std::vector<std::string> out;
    while (statement.step()) {
        out.push_back(statement.column(0).string());
    }
    return out;
}

// Catalog listings come in no fixed order, so both sides are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

// Each test gets a temporary directory for the data file, a fresh scratch database on the server
// and one connection to it.
class ServerSchemaTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        scratch_ = std::make_unique<ScratchDatabase>();
        server_ = sql::Connection::connect_postgresql(scratch_->conninfo());
    }
    void TearDown() override
    {
        // The connection closes before the scratch database is dropped. Roles belong to the whole
        // cluster, not to the database, so they are dropped last, each through a fresh connection
        // to the default database.
        server_.reset();
        scratch_.reset();
        for (const std::string& role : roles_) {
            sql::Connection::connect_postgresql("")->exec("DROP ROLE IF EXISTS " + role);
        }
        TempDirTest::TearDown();
    }

    // A fresh data file as the program sets it up, through a plain
    // connection of its own.
    std::unique_ptr<sql::Connection> file()
    {
        {
            // Constructing and destroying a Database sets up tillwise.db as the program would. The
            // inner scope closes it before the plain connection opens the same file.
            const Database set_up(QStringLiteral("tillwise.db"));
        }
        auto connection = std::make_unique<sql::Connection>(
            std::make_unique<SQLite::Database>("tillwise.db", SQLite::OPEN_READWRITE));
        // SQLite enforces foreign keys only on connections that turn them on, so without this the
        // file would take the missing partner, series and import references the refusal test
        // expects it to refuse.
        connection->exec("PRAGMA foreign_keys = ON");
        return connection;
    }

    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<sql::Connection> server_;
    // Roles a test makes by hand, dropped in TearDown.
    std::vector<std::string> roles_;
};

TEST_F(ServerSchemaTest, SettingUpTwiceKeepsTheRowsAndNotesTheVersionOnce)
{
    create_server_schema(*server_);
    server_->exec("INSERT INTO partners (name) VALUES ('Kept')");
    // A second set-up over a filled table must keep the row and must not add a second version row.
    create_server_schema(*server_);

    EXPECT_EQ(rows_of(*server_, "SELECT name FROM partners"), "Kept");
    EXPECT_EQ(rows_of(*server_, "SELECT version FROM tillwise_schema"), std::to_string(kServerSchemaVersion));
    EXPECT_EQ(server_schema_version(*server_), kServerSchemaVersion);
    // With no transaction of the caller's, set-up leaves none open.
    EXPECT_FALSE(server_->in_transaction());
}

// Inside a transaction of the caller's, the setting up is part of it: it
// stays open, and goes with a rollback.
TEST_F(ServerSchemaTest, SettingUpInsideTheCallersTransactionIsPartOfIt)
{
    server_->exec("BEGIN");
    create_server_schema(*server_);
    EXPECT_TRUE(server_->in_transaction());
    // Within the still-open transaction, client_min_messages reads as the server's default notice,
    // so set-up does not leave that session setting changed.
    EXPECT_EQ(rows_of(*server_, "SHOW client_min_messages"), "notice");
    EXPECT_EQ(server_schema_version(*server_), kServerSchemaVersion);
    server_->exec("ROLLBACK");
    EXPECT_EQ(server_schema_version(*server_), 0);
    // to_regclass gives NULL for a table that does not exist, which rows_of prints as "null": the
    // rollback took the tables too.
    EXPECT_EQ(rows_of(*server_, "SELECT to_regclass('transactions')"), "null");
}

TEST_F(ServerSchemaTest, TwoProgramsSettingUpAtOnceBothSucceedAndSetUpOnce)
{
    // holder takes the transaction-level advisory lock on kServerSchemaLockKey and keeps it until
    // its COMMIT. Both set-ups must wait behind it, and the test expects exactly two waiting
    // advisory locks.
    auto holder = sql::Connection::connect_postgresql(scratch_->conninfo());
    holder->exec("BEGIN");
    {
        sql::Statement lock(*holder, "SELECT pg_advisory_xact_lock(?)");
        lock.bind(1, static_cast<long long>(kServerSchemaLockKey));
        // The inner scope ends the statement before holder runs anything else.
        lock.step();
    }
    std::unique_ptr<sql::Connection> programs[] = {sql::Connection::connect_postgresql(scratch_->conninfo()), sql::Connection::connect_postgresql(scratch_->conninfo())};
    // An exception cannot leave its thread, so each thread keeps its own as an exception_ptr,
    // which is rethrown on this thread after the joins.
    std::exception_ptr failures[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // i is captured by value, so each thread sets up through its own connection in programs.
        threads.emplace_back([&, i] {
            try {
                create_server_schema(*programs[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    }
    // Both wait for the lock, then go at once when it is let go.
    long long waiting = 0;
    // Polls for up to about 10 seconds (1000 tries, 10 ms apart). Only this database's advisory
    // locks are counted, because other tests' databases share the cluster.
    for (int tries = 0; tries < 1000 && waiting < 2; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waiting = number_of(*holder, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted "
                                     "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())");
    }
    // Ending the transaction lets the lock go, and both waiting set-ups go ahead at once.
    holder->exec("COMMIT");
    for (auto& thread : threads) {
        thread.join();
    }
    // waiting is checked only after the joins, so the threads are joined even when fewer than two
    // were seen waiting.
    EXPECT_EQ(waiting, 2);
    for (const auto& failure : failures) {
        try {
            if (failure) {
                std::rethrow_exception(failure);
            }
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    // One version row and one trigger show that the second set-up found the first's work done and
    // did not repeat it.
    EXPECT_EQ(rows_of(*server_, "SELECT count(*), max(version) FROM tillwise_schema"),
              "1|" + std::to_string(kServerSchemaVersion));
    EXPECT_EQ(number_of(*server_, "SELECT count(*) FROM pg_trigger WHERE tgname = 'transaction_version_update'"), 1);
}

TEST_F(ServerSchemaTest, TablesHaveTheFilesColumnsKeysIndexesAndDataTriggers)
{
    create_server_schema(*server_);
    auto lite = file();
    // The file's day-totals triggers are left out of its list. The server keeps those totals its
    // own way, and its settled_days_keep trigger is left out on the other side.
    std::vector<std::string> kept_totals_triggers;
    for (const auto& trigger : store_sql::kDayTotalsTriggers) {
        kept_totals_triggers.emplace_back(trigger.name);
    }

    // Each table in store_sql::kTables is compared on both sides. On the file side, a key column
    // counts as NOT NULL even without the flag, because the server makes every primary key column
    // NOT NULL.
    for (const auto& table : store_sql::kTables) {
        SCOPED_TRACE(table.name);
        // Columns in order: name, and whether NULL is refused or it is part of the key.
        EXPECT_EQ(column_of(*server_,
                            "SELECT c.column_name || CASE WHEN c.is_nullable = 'NO' THEN ' NOT NULL' ELSE '' END || "
                            "CASE WHEN EXISTS (SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                            "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = CAST(c.table_name AS regclass) "
                            "AND i.indisprimary AND a.attname = c.column_name) THEN ' KEY' ELSE '' END "
                            "FROM information_schema.columns c WHERE c.table_schema = current_schema() "
                            "AND c.table_name = ? ORDER BY c.ordinal_position",
                            table.name),
                  column_of(*lite,
                            "SELECT name || CASE WHEN \"notnull\" OR pk > 0 THEN ' NOT NULL' ELSE '' END || "
                            "CASE WHEN pk > 0 THEN ' KEY' ELSE '' END FROM pragma_table_info(?) ORDER BY cid",
                            table.name));

        // Foreign keys read as "column -> table(column) ON DELETE action", using only each key's
        // first column (conkey[1]). The server's confdeltype letters are mapped to the words
        // SQLite's on_delete gives; for example, 'c' becomes CASCADE.
        EXPECT_EQ(sorted(column_of(*server_,
                                   "SELECT a.attname || ' -> ' || r.relname || '(' || f.attname || ') ON DELETE ' || "
                                   "CASE c.confdeltype WHEN 'a' THEN 'NO ACTION' WHEN 'c' THEN 'CASCADE' "
                                   "WHEN 'n' THEN 'SET NULL' WHEN 'r' THEN 'RESTRICT' ELSE 'SET DEFAULT' END "
                                   "FROM pg_constraint c JOIN pg_class r ON r.oid = c.confrelid "
                                   "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] "
                                   "JOIN pg_attribute f ON f.attrelid = c.confrelid AND f.attnum = c.confkey[1] "
                                   "WHERE c.contype = 'f' AND c.conrelid = CAST(? AS regclass)",
                                   table.name)),
                  sorted(column_of(*lite,
                                   "SELECT \"from\" || ' -> ' || \"table\" || '(' || \"to\" || ') ON DELETE ' || "
                                   "on_delete FROM pragma_foreign_key_list(?)",
                                   table.name)));

        // Named indexes (the unique columns' own are compared as columns).
        EXPECT_EQ(sorted(column_of(*server_,
                                   "SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                                   "WHERE i.indrelid = CAST(? AS regclass) "
                                   "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid)",
                                   table.name)),
                  sorted(column_of(*lite,
                                   "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                   "AND tbl_name = ?",
                                   table.name)));

        // The file's triggers for this table, less the day-totals ones.
        std::vector<std::string> file_triggers;
        for (const std::string& name :
             column_of(*lite, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?", table.name)) {
            if (std::find(kept_totals_triggers.begin(), kept_totals_triggers.end(), name) ==
                kept_totals_triggers.end()) {
                file_triggers.push_back(name);
            }
        }
        // The server's own keep its identities ahead of named ids (see below)
        // and its own totals, which the file keeps its own way.
        EXPECT_EQ(sorted(column_of(*server_,
                                   "SELECT tgname FROM pg_trigger WHERE tgrelid = CAST(? AS regclass) "
                                   "AND NOT tgisinternal AND tgname NOT LIKE '%\\_ids\\_ahead' "
                                   "AND tgname != 'settled_days_keep'",
                                   table.name)),
                  sorted(file_triggers));
    }
}

// A value each check, key or foreign key of the file refuses is refused on
// the server too, while its twin with a good value goes in on both.
TEST_F(ServerSchemaTest, ServerRefusesWhatTheFileRefuses)
{
    // good and bad differ in one value. bad breaks a check, key or foreign key, and good goes in
    // and stays, so later cases see it.
    struct Case {
        const char* table;
        const char* columns;
        const char* good;
        const char* bad;
    };
    // Duplicates here collide with setup rows ('Known', 'taken', the series' 2026-01-01
    // occurrence) or with the good row just before (line key 'c'). Ids 999 reference nothing.
    const Case cases[] = {
        {"transactions", "due_date, direction, amount", "'2026-01-05', 'IN', 1", "'2026-01-05', 'SIDEWAYS', 1"},
        {"transactions", "due_date, direction, amount, status", "'2026-01-05', 'IN', 1, 'RECEIVED'",
         "'2026-01-05', 'IN', 1, 'DONE'"},
        {"transactions", "due_date, direction, amount, partner_id", "'2026-01-05', 'OUT', 1, 1",
         "'2026-01-05', 'OUT', 1, 999"},
        {"transactions", "due_date, direction, amount", "'2026-01-06', 'OUT', 2", "NULL, 'OUT', 2"},
        {"partners", "name", "'Other'", "'Known'"},
        {"recurring_series", "direction, amount, repeat_unit, repeat_every, start_date, active_from",
         "'OUT', 5, 'MONTH', 1, '2026-01-01', '2026-01-01'", "'OUT', 5, 'HOUR', 1, '2026-01-01', '2026-01-01'"},
        {"recurring_series", "direction, amount, repeat_unit, repeat_every, start_date, active_from",
         "'OUT', 5, 'DAY', 3, '2026-01-01', '2026-01-01'", "'OUT', 5, 'DAY', 0, '2026-01-01', '2026-01-01'"},
        {"recurring_series", "direction, amount, repeat_unit, repeat_every, month_day, start_date, active_from",
         "'OUT', 5, 'MONTH', 1, 31, '2026-01-01', '2026-01-01'",
         "'OUT', 5, 'MONTH', 1, 32, '2026-01-01', '2026-01-01'"},
        {"recurring_series",
         "direction, amount, repeat_unit, repeat_every, last_day_of_month, weekend_rule, start_date, active_from",
         "'OUT', 5, 'MONTH', 1, 1, 'NEXT', '2026-01-01', '2026-01-01'",
         "'OUT', 5, 'MONTH', 1, 2, 'NEXT', '2026-01-01', '2026-01-01'"},
        {"recurring_series", "direction, amount, repeat_unit, repeat_every, weekend_rule, start_date, active_from",
         "'OUT', 5, 'WEEK', 1, 'PREVIOUS', '2026-01-01', '2026-01-01'",
         "'OUT', 5, 'WEEK', 1, 'LATER', '2026-01-01', '2026-01-01'"},
        {"recurring_series", "direction, amount, repeat_unit, repeat_every, max_count, start_date, active_from",
         "'OUT', 5, 'YEAR', 1, 1, '2026-01-01', '2026-01-01'", "'OUT', 5, 'YEAR', 1, 0, '2026-01-01', '2026-01-01'"},
        {"recurring_occurrences", "series_id, nominal_date, skipped", "1, '2026-02-01', 1", "1, '2026-02-02', 2"},
        {"recurring_occurrences", "series_id, nominal_date", "1, '2026-03-01'", "1, '2026-01-01'"},
        {"recurring_occurrences", "series_id, nominal_date, transaction_id", "1, '2026-04-01', NULL",
         "999, '2026-04-01', NULL"},
        {"statement_lines", "import_id, line_key, booking_date, direction, amount, outcome",
         "1, 'a', '2026-01-05', 'IN', 1, 'PARTIAL'", "1, 'b', '2026-01-05', 'IN', 1, 'LOST'"},
        {"statement_lines", "import_id, line_key, booking_date, direction, amount, outcome",
         "1, 'c', '2026-01-05', 'IN', 1, 'SKIPPED'", "1, 'c', '2026-01-05', 'IN', 1, 'SKIPPED'"},
        {"statement_lines", "import_id, line_key, booking_date, direction, amount, outcome",
         "1, 'd', '2026-01-05', 'IN', 1, 'MATCHED'", "999, 'e', '2026-01-05', 'IN', 1, 'MATCHED'"},
        {"statement_touched", "import_id, transaction_id, action, after_state", "1, 1, 'SPLIT', ''",
         "1, 2, 'MOVED', ''"},
        {"settings", "key, value", "'new_key', '1'", "'taken', '2'"},
    };
    create_server_schema(*server_);
    auto lite = file();
    // Partner 1, series 1, import 1 and the 'taken' setting are what the cases' foreign keys point
    // at and their duplicates collide with.
    const char* setup = "INSERT INTO partners (id, name) VALUES (1, 'Known');"
                        "INSERT INTO recurring_series (id, direction, amount, repeat_unit, repeat_every, start_date, "
                        "active_from) VALUES (1, 'OUT', 1, 'MONTH', 1, '2026-01-01', '2026-01-01');"
                        "INSERT INTO recurring_occurrences (series_id, nominal_date) VALUES (1, '2026-01-01');"
                        "INSERT INTO statement_imports (id, file_name, line_count) VALUES (1, 'bank.csv', 1);"
                        "INSERT INTO settings (key, value) VALUES ('taken', '1')";
    // The same cases run on the file, then on the server. Each side's refusal arrives as its own
    // library's exception type, and the server flag checks that it came from the connection it
    // should have.
    for (sql::Connection* connection : {lite.get(), server_.get()}) {
        const bool server = connection == server_.get();
        SCOPED_TRACE(server ? "server" : "file");
        connection->exec(setup);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.table) + " (" + c.columns + ") VALUES (" + c.bad + ")");
            const std::string insert = std::string("INSERT INTO ") + c.table + " (" + c.columns + ") VALUES ";
            EXPECT_NO_THROW(connection->exec(insert + "(" + c.good + ")"));
            try {
                connection->exec(insert + "(" + c.bad + ")");
                ADD_FAILURE() << "accepted";
            } catch (const sql::ServerError& error) {
                EXPECT_TRUE(server);
                // SQLSTATE class 23 is integrity constraint violation, so any kind of refusal
                // within it passes.
                EXPECT_EQ(error.sqlstate().substr(0, 2), "23") << error.what();
            } catch (const SQLite::Exception& error) {
                EXPECT_FALSE(server);
                EXPECT_EQ(error.getErrorCode(), SQLITE_CONSTRAINT) << error.what();
            }
        }
    }
}

// An insert that names its id (an import keeps the file's ids) leaves the
// ids after it free, as the file's AUTOINCREMENT does.
TEST_F(ServerSchemaTest, IdsAfterANamedIdStayFree)
{
    // Each table gets one insert naming id 50, then one without an id, which must receive 51.
    struct Case {
        const char* table;
        const char* columns;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"partners", "name", "'A'", "'B'"},
        {"categories", "name", "'A'", "'B'"},
        {"transactions", "due_date, direction, amount", "'2026-01-05', 'IN', 1", "'2026-01-06', 'OUT', 2"},
        {"balance_snapshots", "date, balance_amount", "'2026-01-05', 1", "'2026-01-06', 2"},
        {"recurring_series", "direction, amount, repeat_unit, repeat_every, start_date, active_from",
         "'OUT', 5, 'MONTH', 1, '2026-01-01', '2026-01-01'", "'IN', 6, 'DAY', 2, '2026-01-01', '2026-01-01'"},
        {"statement_imports", "file_name, line_count", "'a.csv', 1", "'b.csv', 2"},
        {"statement_lines", "import_id, line_key, booking_date, direction, amount, outcome",
         "1, 'a', '2026-01-05', 'IN', 1, 'MATCHED'", "1, 'b', '2026-01-05', 'IN', 1, 'MATCHED'"},
    };
    create_server_schema(*server_);
    auto lite = file();
    for (sql::Connection* connection : {lite.get(), server_.get()}) {
        SCOPED_TRACE(connection == server_.get() ? "server" : "file");
        // Import 1 is there for statement_lines' foreign key.
        connection->exec("INSERT INTO statement_imports (id, file_name, line_count) VALUES (1, 'first.csv', 1)");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.table);
            connection->exec(std::string("INSERT INTO ") + c.table + " (id, " + c.columns + ") VALUES (50, " + c.first +
                             ")");
            connection->exec(std::string("INSERT INTO ") + c.table + " (" + c.columns + ") VALUES (" + c.second + ")");
            // 51, not 1 or 2: the next id follows the named one on both sides, on the file through
            // AUTOINCREMENT.
            EXPECT_EQ(number_of(*connection, std::string("SELECT max(id) FROM ") + c.table), 51);
        }
    }
}

// Amounts bound as the store binds them (doubles) add up to the cent, in the
// column's own sum and in the whole cents the money questions add.
TEST_F(ServerSchemaTest, AmountsAddUpExactlyToTheCent)
{
    // cents of -1 skips the whole-cent check.
    struct Case {
        std::vector<double> amounts;
        const char* sum;
        long long cents;
    };
    // 0.1 + 0.2 as a double is not exactly 0.3, and neither are ten times 0.1, yet the sums must
    // come out as "0.30" and "1.00". 1234567890123.46 is 123456789012346 cents, far above a 32-bit
    // integer's 2147483647.
    const Case cases[] = {
        {{0.1, 0.2}, "0.30", 30},
        {{0.1, 0.2, -0.3}, "0.00", 0},
        {std::vector<double>(10, 0.1), "1.00", 100},
        {{0.1 + 0.2}, "0.30", 30},
        // Beyond 32-bit cents: the column's sum only (see below).
        {{1234567890123.45, 0.01}, "1234567890123.46", -1},
        {{19.99, 0.01, 80.00}, "100.00", 10000},
    };
    create_server_schema(*server_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sum);
        // Each case starts from an empty table.
        server_->exec("DELETE FROM transactions");
        sql::Statement insert(*server_, "INSERT INTO transactions (due_date, direction, amount) VALUES (?, 'IN', ?)");
        for (double amount : c.amounts) {
            insert.bind(1, "2026-01-05");
            insert.bind(2, amount);
            insert.exec();
            // reset lets the same prepared insert run again with the next bindings.
            insert.reset();
        }
        // The column's sum prints with two decimals, so 0.1 + 0.2 must read "0.30", not a float's
        // tail.
        EXPECT_EQ(rows_of(*server_, "SELECT SUM(amount) FROM transactions"), c.sum);
        // The store's whole cents are 32-bit on the server while its rule
        // casts to INTEGER.
        if (c.cents >= 0) {
            EXPECT_EQ(number_of(*server_, "SELECT SUM(" + store_sql::kCents + ") FROM transactions"), c.cents);
        }
    }
}

// A stamp the server fills in reads as the file's CURRENT_TIMESTAMP does,
// in UTC whatever zone the writing session speaks.
TEST_F(ServerSchemaTest, StampsReadAsUtcSecondsInAnyZone)
{
    create_server_schema(*server_);
    const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        // The row is written while the session speaks the zone, and read back in UTC. A stamp
        // taken in local time would be off by hours (Tokyo by nine) and fail the 120-second
        // window.
        server_->exec(std::string("SET TimeZone = '") + zone + "'");
        server_->exec(std::string("INSERT INTO partners (name) VALUES ('") + zone + "')");
        server_->exec("SET TimeZone = 'UTC'");
        const QString stamp = QString::fromStdString(
            rows_of(*server_, std::string("SELECT created_at FROM partners WHERE name = '") + zone + "'"));
        EXPECT_TRUE(shape.match(stamp).hasMatch()) << stamp.toStdString();
        QDateTime written = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        written.setTimeSpec(Qt::UTC);
        EXPECT_LT(std::abs(written.secsTo(QDateTime::currentDateTimeUtc())), 120) << stamp.toStdString();
    }
}

// Partners and categories list in the file's order, byte by byte, also on a
// server whose database speaks a language that sorts otherwise.
TEST_F(ServerSchemaTest, NamesSortAsInTheFileWhateverTheServersLanguage)
{
    // The connection closes before the old scratch database goes. The replacement is created with
    // ICU's 'sr' locale from template0, so its default collation orders names by language rules.
    server_.reset();
    scratch_.reset();
    scratch_ = std::make_unique<ScratchDatabase>(shared_postgres(),
                                                 "LOCALE_PROVIDER icu ICU_LOCALE 'sr' TEMPLATE template0");
    server_ = sql::Connection::connect_postgresql(scratch_->conninfo());
    create_server_schema(*server_);
    auto lite = file();
    // Empties the file's categories, so the ordered list holds only the five names inserted here.
    lite->exec("DELETE FROM categories");
    for (sql::Connection* connection : {lite.get(), server_.get()}) {
        SCOPED_TRACE(connection == server_.get() ? "server" : "file");
        for (const char* table : {"partners", "categories"}) {
            connection->exec(std::string("INSERT INTO ") + table +
                             " (name) VALUES ('bob'), ('Cvijeta'), ('\u0160ime'), ('Sanja'), ('Zoran')");
            // Byte order puts uppercase ASCII before lowercase and the two-byte UTF-8 Š after all
            // ASCII, so "bob" follows "Zoran" and Š comes last.
            EXPECT_EQ(rows_of(*connection, std::string("SELECT name FROM ") + table + " ORDER BY name"),
                      "Cvijeta;Sanja;Zoran;bob;\u0160ime");
        }
    }
    // The language sorts otherwise, so the test shows something.
    EXPECT_EQ(rows_of(*server_, "SELECT string_agg(name, ';' ORDER BY CAST(name AS TEXT) COLLATE \"default\") "
                                "FROM partners"),
              "bob;Cvijeta;Sanja;\u0160ime;Zoran");
}

// The file takes a description of any length; so must every index of the
// server's transactions.
TEST_F(ServerSchemaTest, LongTextsFitEveryIndex)
{
    create_server_schema(*server_);
    std::string text;
    // A fixed seed makes the same 20000 letters every run. The letters vary from one to the next,
    // so the text does not shrink to a short value the way a run of one letter would.
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // The unsigned arithmetic wraps modulo 2^32. The bits from 16 up, taken modulo 26, pick a
        // letter from 'a' to 'z'.
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    sql::Statement insert(*server_, "INSERT INTO transactions (due_date, direction, amount, description, note) "
                                    "VALUES ('2026-01-05', 'OUT', 1, ?, ?)");
    insert.bind(1, text);
    insert.bind(2, text);
    EXPECT_NO_THROW(insert.exec());
    // The whole 20000 characters are stored, not cut to fit an index.
    EXPECT_EQ(number_of(*server_, "SELECT length(description) FROM transactions"), 20000);
}

// Each data trigger does on the server what it does in the file. Rows:
// a series whose occurrence is payment 1 (partner 1, category 100); payment 2
// open at 30.00 with its settled parts 3 (40.00) and 4 (30.00), a whole of
// 100.00.
TEST_F(ServerSchemaTest, DataTriggersDoWhatTheFilesDo)
{
    // Each case's steps run after the setup inside a transaction that is rolled back, and check
    // must then read as expected.
    struct Case {
        const char* name;
        std::vector<const char*> steps;
        const char* check;
        const char* expected;
    };
    const char* kEdited = "SELECT edited FROM recurring_occurrences WHERE transaction_id = 1";
    const char* kVersions = "SELECT transaction_id, version FROM transaction_versions ORDER BY transaction_id";
    // original_amount is given in whole cents, rounded, so 100.00 reads as 10000.
    const char* kLinks = "SELECT part_id, open_id, CAST(round(original_amount * 100) AS INTEGER) FROM payment_parts "
                         "ORDER BY part_id";
    // The whole is the open row plus its parts: 30 + 40 + 30 = 100.00. Changing the open row to 50
    // gives 50 + 40 + 30 = 120.00. Changing part 3 to 45 gives 30 + 45 + 30 = 105.00. Deleting
    // part 3 leaves part 4 with 30 + 30 = 60.00.
    const Case cases[] = {
        {"a description edit marks the occurrence edited",
         {"UPDATE transactions SET description = 'changed' WHERE id = 1"},
         kEdited,
         "1"},
        {"another partner marks it edited", {"UPDATE transactions SET partner_id = 2 WHERE id = 1"}, kEdited, "1"},
        {"an amount edit marks it edited", {"UPDATE transactions SET amount = 100.01 WHERE id = 1"}, kEdited, "1"},
        {"paying it is no edit",
         {"UPDATE transactions SET status = 'PAID', paid_date = '2026-01-06' WHERE id = 1"},
         kEdited,
         "0"},
        {"a detached partner is no edit", {"UPDATE transactions SET partner_id = NULL WHERE id = 1"}, kEdited, "0"},
        {"the same values again are no edit",
         {"UPDATE transactions SET description = 'rent', amount = 100 WHERE id = 1"},
         kEdited,
         "0"},
        {"paying counts a version",
         {"UPDATE transactions SET status = 'PAID', paid_date = '2026-01-06' WHERE id = 1"},
         kVersions,
         "1|1"},
        {"paying and reopening count two",
         {"UPDATE transactions SET status = 'PAID', paid_date = '2026-01-06' WHERE id = 1",
          "UPDATE transactions SET status = 'PLANNED', paid_date = NULL WHERE id = 1"},
         kVersions,
         "1|2"},
        {"the overdue sweep and a new stamp count none",
         {"UPDATE transactions SET status = 'OVERDUE', updated_at = '2026-01-07 10:00:00' WHERE id = 1"},
         kVersions,
         ""},
        {"a note counts a version", {"UPDATE transactions SET note = 'n' WHERE id = 2"}, kVersions, "2|1"},
        {"a deleted row forgets its version",
         {"UPDATE transactions SET note = 'n' WHERE id = 1", "DELETE FROM transactions WHERE id = 1"},
         kVersions,
         ""},
        {"a deleted part takes its link and leaves the whole",
         {"DELETE FROM transactions WHERE id = 3"},
         kLinks,
         "4|2|6000"},
        {"a deleted payment takes every link", {"DELETE FROM transactions WHERE id = 2"}, kLinks, ""},
        {"a new amount of the open row recounts the whole",
         {"UPDATE transactions SET amount = 50 WHERE id = 2"},
         kLinks,
         "3|2|12000;4|2|12000"},
        {"a new amount of a part recounts the whole",
         {"UPDATE transactions SET amount = 45 WHERE id = 3"},
         kLinks,
         "3|2|10500;4|2|10500"},
        {"a status change leaves the whole",
         {"UPDATE transactions SET status = 'OVERDUE' WHERE id = 2"},
         kLinks,
         "3|2|10000;4|2|10000"},
    };
    const char* setup =
        "INSERT INTO partners (id, name) VALUES (1, 'Landlord'), (2, 'Other');"
        "INSERT INTO categories (id, name) VALUES (100, 'Rent of the test');"
        "INSERT INTO recurring_series (id, direction, amount, repeat_unit, repeat_every, start_date, active_from) "
        "VALUES (1, 'OUT', 100, 'MONTH', 1, '2026-01-05', '2026-01-05');"
        "INSERT INTO transactions (id, due_date, direction, amount, partner_id, category_id, description, status) "
        "VALUES (1, '2026-01-05', 'OUT', 100, 1, 100, 'rent', 'PLANNED'),"
        "(2, '2026-01-10', 'IN', 30, NULL, NULL, 'invoice', 'PLANNED'),"
        "(3, '2026-01-10', 'IN', 40, NULL, NULL, 'invoice', 'RECEIVED'),"
        "(4, '2026-01-10', 'IN', 30, NULL, NULL, 'invoice', 'RECEIVED');"
        "INSERT INTO recurring_occurrences (series_id, nominal_date, transaction_id) VALUES (1, '2026-01-05', 1);"
        "INSERT INTO payment_parts (part_id, open_id, original_amount) VALUES (3, 2, 100), (4, 2, 100)";
    create_server_schema(*server_);
    auto lite = file();
    // BEGIN and ROLLBACK let every case start from the same setup with the same explicit ids, on
    // the file and then on the server.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (sql::Connection* connection : {lite.get(), server_.get()}) {
            SCOPED_TRACE(connection == server_.get() ? "server" : "file");
            connection->exec("BEGIN");
            connection->exec(setup);
            for (const char* step : c.steps) {
                connection->exec(step);
            }
            EXPECT_EQ(rows_of(*connection, c.check), c.expected);
            connection->exec("ROLLBACK");
        }
    }
}

TEST_F(ServerSchemaTest, NewerTablesAreRefusedAndOlderOnesCompleted)
{
    create_server_schema(*server_);
    // The index is dropped first: had set-up gone ahead against the newer version, it would have
    // rebuilt the index, so a still-missing index shows nothing was done.
    server_->exec("DROP INDEX payment_parts_by_open");
    server_->exec("UPDATE tillwise_schema SET version = " + std::to_string(kServerSchemaVersion + 1));
    try {
        create_server_schema(*server_);
        ADD_FAILURE() << "a newer version was taken";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
    }
    // The refusal leaves no transaction open, and the newer version number stands.
    EXPECT_FALSE(server_->in_transaction());
    EXPECT_EQ(number_of(*server_, "SELECT count(*) FROM pg_indexes WHERE indexname = 'payment_parts_by_open'"), 0);
    EXPECT_EQ(server_schema_version(*server_), kServerSchemaVersion + 1);

    // An older program's tables get what they lack.
    server_->exec("UPDATE tillwise_schema SET version = " + std::to_string(kServerSchemaVersion - 1));
    // Against an older version, set-up rebuilds what is missing and raises the version to the
    // current one.
    create_server_schema(*server_);
    EXPECT_EQ(number_of(*server_, "SELECT count(*) FROM pg_indexes WHERE indexname = 'payment_parts_by_open'"), 1);
    EXPECT_EQ(server_schema_version(*server_), kServerSchemaVersion);
}

// A role that may only read opens tables already set up, and writes nothing.
TEST_F(ServerSchemaTest, AReaderOpensTablesAlreadySetUp)
{
    // The role is named after the scratch database, so tests running in parallel do not share a
    // role, and it is recorded for TearDown to drop.
    const std::string role = scratch_->name() + "_reader";
    roles_.push_back(role);
    server_->exec("CREATE ROLE " + role + " LOGIN PASSWORD 'reader'");
    server_->exec("GRANT CONNECT ON DATABASE " + scratch_->name() + " TO " + role);
    auto reader =
        sql::Connection::connect_postgresql(scratch_->conninfo() + " user=" + role + " password=reader");
    // With no tables yet, a role that cannot create them fails set-up with the server's error.
    EXPECT_THROW(create_server_schema(*reader), sql::ServerError);

    create_server_schema(*server_);
    server_->exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    // Once the tables exist and the reader may select from them, set-up succeeds for it without
    // writing, and it reads the current version.
    EXPECT_NO_THROW(create_server_schema(*reader));
    EXPECT_EQ(server_schema_version(*reader), kServerSchemaVersion);
}

} // namespace
} // namespace tillwise::testing
