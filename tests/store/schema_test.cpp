// The data file: its format, seeds, settings, the overdue sweep, the reset and
// the upgrade of older files.
#include "store/sql.h"
#include "store_fixture.h"

#include <SQLiteCpp/Database.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace tillwise;
using tillwise::testing::RawFile;
using tillwise::testing::StoreTest;

namespace {

// Lists each column of `table` in declaration order (cid) as name, declared type, not-null flag,
// default expression text and primary-key position. COALESCE turns a missing default into an empty
// field, which is why the expectations below read "id|INTEGER|0||1".
std::vector<std::string> columns_of(RawFile& file, const std::string& table)
{
    return file.rows("SELECT name, type, \"notnull\", COALESCE(dflt_value, ''), pk FROM pragma_table_info('" + table +
                     "') ORDER BY cid");
}

// The six single-column indexes a transactions table must carry, each as "index name|indexed
// column". Both a fresh file and a migrated old one are compared with this exact list, in this
// order.
const char* const kSixIndexes[] = {
    "idx_transactions_due_date|due_date",   "idx_transactions_status|status",
    "idx_transactions_direction|direction", "idx_transactions_currency|currency",
    "idx_transactions_partner|partner_id",  "idx_transactions_category|category_id",
};

std::vector<std::string> indexes_of_transactions(RawFile& file)
{
    return file.rows("SELECT m.name, i.name FROM sqlite_master m, pragma_index_info(m.name) i "
                     "WHERE m.type = 'index' AND m.tbl_name = 'transactions' AND m.name LIKE 'idx_%' "
                     "ORDER BY m.rowid");
}

// A transactions table as an older program wrote it: the status check lacks
// RECEIVED. Rows carry their own ids, statuses and timestamps.
void write_old_format(RawFile& file)
{
    // Row 9 references partner 42, which no partners row holds, so the upgrade has to carry a
    // dangling reference through unchanged. Setting the sqlite_sequence entry to 12 makes the next
    // id handed out 13, not 10; the migration test checks exactly that.
    file.exec(R"(
        CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
            type TEXT NOT NULL DEFAULT 'other', phone TEXT, email TEXT, note TEXT,
            created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
        CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,
            type_scope TEXT DEFAULT 'both', created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);
        CREATE TABLE transactions (
            id INTEGER PRIMARY KEY AUTOINCREMENT, due_date DATE NOT NULL,
            direction TEXT NOT NULL CHECK(direction IN ('IN', 'OUT')), amount REAL NOT NULL,
            currency TEXT DEFAULT 'RSD', partner_id INTEGER, category_id INTEGER, description TEXT,
            status TEXT NOT NULL DEFAULT 'PLANNED' CHECK(status IN ('PLANNED', 'PAID', 'OVERDUE')),
            paid_date DATE, note TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
            updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
            FOREIGN KEY (partner_id) REFERENCES partners(id),
            FOREIGN KEY (category_id) REFERENCES categories(id));
        CREATE INDEX idx_transactions_status ON transactions(status);
        INSERT INTO partners (id, name) VALUES (1, 'Elektro doo');
        INSERT INTO transactions VALUES
            (3, '2025-01-10', 'OUT', 120.5, 'RSD', 1, NULL, 'Struja', 'PAID', '2025-01-09', NULL,
             '2025-01-01 08:00:00', '2025-01-09 09:30:00'),
            (7, '2025-02-01', 'IN', 900.0, 'EUR', NULL, NULL, 'Faktura 7', 'OVERDUE', NULL, 'napomena',
             '2025-01-02 10:00:00', '2025-02-02 00:00:01'),
            (9, '2026-05-01', 'OUT', 45.0, 'RSD', 42, NULL, 'Partner obrisan', 'PLANNED', NULL, NULL,
             '2025-03-03 11:11:11', '2025-03-03 11:11:11');
        UPDATE sqlite_sequence SET seq = 12 WHERE name = 'transactions';
    )");
}

// Every column of every row in id order. Comparing this before and after an open proves that ids,
// statuses, amounts and both timestamps all survived.
const char* const kOldRowsQuery = "SELECT * FROM transactions ORDER BY id";

} // namespace

TEST_F(StoreTest, FreshFileHasTheExactFormat)
{
    auto file = raw();
    // The INTEGER PRIMARY KEY id reports notnull 0 because it is not declared NOT NULL, and it
    // reports pk 1. The default 'other' is compared with its quotes, since SQLite keeps the
    // default as expression text.
    EXPECT_EQ(
        columns_of(file, "partners"),
        (std::vector<std::string>{"id|INTEGER|0||1", "name|TEXT|1||0", "type|TEXT|1|'other'|0", "phone|TEXT|0||0",
                                  "email|TEXT|0||0", "note|TEXT|0||0", "created_at|TIMESTAMP|0|CURRENT_TIMESTAMP|0"}));
    EXPECT_EQ(columns_of(file, "categories"),
              (std::vector<std::string>{"id|INTEGER|0||1", "name|TEXT|1||0", "type_scope|TEXT|0|'both'|0",
                                        "created_at|TIMESTAMP|0|CURRENT_TIMESTAMP|0"}));
    // There are thirteen columns, and their order matters: the old-format insert in
    // write_old_format gives values by position, and a migration copies rows column for column.
    EXPECT_EQ(columns_of(file, "transactions"),
              (std::vector<std::string>{
                  "id|INTEGER|0||1", "due_date|DATE|1||0", "direction|TEXT|1||0", "amount|REAL|1||0",
                  "currency|TEXT|0|'RSD'|0", "partner_id|INTEGER|0||0", "category_id|INTEGER|0||0",
                  "description|TEXT|0||0", "status|TEXT|1|'PLANNED'|0", "paid_date|DATE|0||0", "note|TEXT|0||0",
                  "created_at|TIMESTAMP|0|CURRENT_TIMESTAMP|0", "updated_at|TIMESTAMP|0|CURRENT_TIMESTAMP|0"}));
    EXPECT_EQ(columns_of(file, "balance_snapshots"),
              (std::vector<std::string>{"id|INTEGER|0||1", "date|DATE|1||0", "balance_amount|REAL|1||0",
                                        "currency|TEXT|0|'RSD'|0", "note|TEXT|0||0"}));
    // key is the primary key, so a key can occur only once; the settings test below relies on this
    // when it counts one soon_days row after two writes.
    EXPECT_EQ(columns_of(file, "settings"), (std::vector<std::string>{"key|TEXT|0||1", "value|TEXT|0||0"}));

    for (const char* table : {"partners", "categories", "transactions", "balance_snapshots"}) {
        // AUTOINCREMENT makes SQLite record the highest id in sqlite_sequence, so ids of deleted
        // rows are never handed out again. The reseed to ids 10–17 and the id 13 after migration
        // both depend on it.
        EXPECT_NE(file.value(std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'")
                      .find("id INTEGER PRIMARY KEY AUTOINCREMENT"),
                  std::string::npos)
            << table;
    }
    for (const char* table : {"partners", "categories"}) {
        // origin 'u' selects indexes created by a UNIQUE constraint, not by CREATE INDEX. A result
        // of exactly "name" means one such index, over name alone.
        EXPECT_EQ(file.value(std::string("SELECT group_concat(i.name) FROM pragma_index_list('") + table +
                             "') l, pragma_index_info(l.name) i WHERE l.\"unique\" = 1 AND l.origin = 'u'"),
                  "name")
            << table;
    }

    const std::string definition = file.value("SELECT sql FROM sqlite_master WHERE name = 'transactions'");
    EXPECT_NE(definition.find("CHECK(direction IN ('IN', 'OUT'))"), std::string::npos);
    // The search matches the stored CREATE text literally, so even the spacing and the order of
    // the four statuses are part of the format.
    EXPECT_NE(definition.find("CHECK(status IN ('PLANNED', 'PAID', 'RECEIVED', 'OVERDUE'))"), std::string::npos);
    const auto partner_key = definition.find("FOREIGN KEY (partner_id) REFERENCES partners(id)");
    const auto category_key = definition.find("FOREIGN KEY (category_id) REFERENCES categories(id)");
    ASSERT_NE(partner_key, std::string::npos);
    ASSERT_NE(category_key, std::string::npos);
    // Table constraints follow the last column, with the partner key before the category key.
    EXPECT_LT(definition.find("updated_at"), partner_key);
    EXPECT_LT(partner_key, category_key);
    // Ordering by "from" DESC puts partner_id first. NO ACTION is what SQLite reports when no ON
    // UPDATE or ON DELETE clause was given.
    EXPECT_EQ(file.rows("SELECT \"from\", \"table\", \"to\", on_update, on_delete "
                        "FROM pragma_foreign_key_list('transactions') ORDER BY \"from\" DESC"),
              (std::vector<std::string>{"partner_id|partners|id|NO ACTION|NO ACTION",
                                        "category_id|categories|id|NO ACTION|NO ACTION"}));

    EXPECT_EQ(indexes_of_transactions(file), std::vector<std::string>(std::begin(kSixIndexes), std::end(kSixIndexes)));
    // Rollback-journal mode "delete" means no -wal or -shm side files sit next to the data file.
    EXPECT_EQ(file.value("PRAGMA journal_mode"), "delete");
}

TEST_F(StoreTest, FreshFileIsSeededAndReopeningChangesNothing)
{
    // The eight seeded categories take ids 1–8 in seed order.
    const std::vector<std::string> categories{
        "1|Plata|income",     "2|Porez|expense",  "3|Nabavka|expense", "4|Prodaja|income",
        "5|Troškovi|expense", "6|Kirija|expense", "7|Gorivo|expense",  "8|Ostalo|both",
    };
    // The six settings are listed in insertion (rowid) order. tracking_start_date is the day the
    // file was made.
    const std::vector<std::string> settings{
        "current_balance|0", "tracking_start_date|2026-03-15", "soon_days|3", "ui_theme|light",
        "language|sr",       "default_currency|RSD",
    };
    auto file = raw();
    EXPECT_EQ(file.rows("SELECT id, name, type_scope FROM categories ORDER BY id"), categories);
    EXPECT_EQ(file.rows("SELECT key, value FROM settings ORDER BY rowid"), settings);

    // A later day, a changed setting, a deleted seed and a category of the user's own.
    db().set_setting("language", "en");
    const auto own = db().add_category("Marketing", "expense");
    db().delete_category(7);
    {
        // A second Database opens the same file while the clock reads a later day. Any seeding
        // that rewrote existing rows or restamped the start date would show up in the checks
        // below.
        clock::FixedClock later(QDate(2026, 4, 2));
        Database again(QStringLiteral("tillwise.db"));
    }
    EXPECT_EQ(db().get_setting("language"), "en");
    EXPECT_EQ(db().get_setting("tracking_start_date"), "2026-03-15");
    EXPECT_EQ(file.number("SELECT count(*) FROM settings"), 6);
    // Reopening re-adds a missing seed by name with the next id. With own = 9 (after seeds 1–8),
    // Gorivo returns as 10, giving 7 remaining seeds + Marketing + Gorivo = 9 rows.
    EXPECT_EQ(file.value("SELECT id || '|' || name || '|' || type_scope FROM categories WHERE name = 'Gorivo'"),
              std::to_string(own + 1) + "|Gorivo|expense");
    EXPECT_EQ(file.value("SELECT id || '|' || type_scope FROM categories WHERE name = 'Marketing'"),
              std::to_string(own) + "|expense");
    EXPECT_EQ(file.number("SELECT count(*) FROM categories"), 9);
}

TEST_F(StoreTest, SettingsReadBackWhatWasStoredAndFallBackOnlyWithoutARow)
{
    auto file = raw();
    // Captured so the test can show that reading a missing key never inserts a row for it.
    const auto rows_before = file.number("SELECT count(*) FROM settings");
    EXPECT_EQ(db().get_setting("ui_theme", "dark"), "light");
    EXPECT_EQ(db().get_setting("no_such_key", "fallback"), "fallback");
    EXPECT_EQ(db().get_setting("no_such_key"), "");
    EXPECT_EQ(file.number("SELECT count(*) FROM settings"), rows_before);

    db().set_setting("soon_days", "");
    // A stored empty value is still a row, so the fallback is not used: the fallback answers only
    // when no row exists.
    EXPECT_EQ(db().get_setting("soon_days", "3"), "");
    db().set_setting("soon_days", "10");
    db().set_setting("soon_days", "12");
    EXPECT_EQ(db().get_setting("soon_days", "3"), "12");
    EXPECT_EQ(db().get_setting("soon_days", "anything"), "12");
    // Writing a key twice replaces its value instead of adding a second row.
    EXPECT_EQ(file.number("SELECT count(*) FROM settings WHERE key = 'soon_days'"), 1);

    // Keys and values are bound, so quotes and SQL travel as plain text.
    db().set_setting("default_currency", "x'); DROP TABLE settings; --");
    EXPECT_EQ(db().get_setting("default_currency"), "x'); DROP TABLE settings; --");
}

TEST_F(StoreTest, OverdueSweepMovesOnlyOpenRowsDueBeforeToday)
{
    struct Row {
        int due_offset;
        const char* direction;
        const char* status;
        const char* expected;
    };
    // Each entry gives the due offset from today, the direction, the status forced in by SQL, and
    // the status expected after the sweep.
    const Row rows[] = {
        {0, "OUT", "PLANNED", "PLANNED"}, {-1, "OUT", "PLANNED", "OVERDUE"},  {-1, "IN", "PLANNED", "OVERDUE"},
        {-30, "OUT", "PAID", "PAID"},     {-1, "IN", "RECEIVED", "RECEIVED"}, {-5, "OUT", "OVERDUE", "OVERDUE"},
        {1, "IN", "PLANNED", "PLANNED"},  {2, "OUT", "OVERDUE", "OVERDUE"},
    };
    auto file = raw();
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) {
        const auto id =
            db().add_transaction(day(0), direction_from_code(row.direction).value(), Money::from_real(10.0));
        // Raw SQL forces the due date and status, a paid_date on every row, and an old updated_at.
        // Any change the sweep makes, or should not make, then becomes visible.
        file.exec("UPDATE transactions SET due_date = '" + day(row.due_offset).toStdString() + "', status = '" +
                  row.status +
                  "', paid_date = '2026-01-01', updated_at = '2000-01-01 00:00:00' WHERE id = " + std::to_string(id));
        ids.push_back(id);
    }
    db().update_overdue_status();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto where = " FROM transactions WHERE id = " + std::to_string(ids[i]);
        EXPECT_EQ(file.value("SELECT status" + where), rows[i].expected) << i;
        EXPECT_EQ(file.value("SELECT paid_date" + where), "2026-01-01") << i;
        // A row counts as swept when it is due before today and ends OVERDUE. For example, {-5,
        // OVERDUE} already had that status, yet its stamp is renewed. {2, OVERDUE} is due later,
        // so it is neither reverted nor restamped.
        const bool swept = rows[i].due_offset < 0 && std::string(rows[i].expected) == "OVERDUE";
        EXPECT_EQ(file.value("SELECT updated_at" + where) != "2000-01-01 00:00:00", swept) << i;
    }
}

TEST_F(StoreTest, ClearAllUserDataKeepsPreferencesAndReseedsCategoriesWithNewIds)
{
    const auto partner = db().add_partner("Kupac");
    db().add_category("Marketing");
    db().add_transaction(day(3), Direction::incoming, Money::from_real(100.0), "RSD", partner, 2);
    db().set_setting("current_balance", "1500.0");
    db().set_setting("language", "de");
    db().set_setting("ui_theme", "dark");
    db().set_setting("soon_days", "9");
    db().set_setting("default_currency", "EUR");
    auto file = raw();
    file.exec("INSERT INTO balance_snapshots (date, balance_amount) VALUES ('2026-01-01', 5)");

    // The clock is moved to 2026-06-01, so a reset start date reads that day.
    clock::FixedClock later(QDate(2026, 6, 1));
    db().clear_all_user_data();

    for (const char* table : {"transactions", "partners", "balance_snapshots"}) {
        EXPECT_EQ(file.number(std::string("SELECT count(*) FROM ") + table), 0) << table;
    }
    // The ids continue from 10 because Marketing took 9 and the reset keeps the sqlite_sequence
    // counter: the eight seeds are inserted again, not renumbered.
    EXPECT_EQ(file.rows("SELECT id, name FROM categories ORDER BY id"),
              (std::vector<std::string>{"10|Plata", "11|Porez", "12|Nabavka", "13|Prodaja", "14|Troškovi", "15|Kirija",
                                        "16|Gorivo", "17|Ostalo"}));
    // Only current_balance and tracking_start_date are reset. Language, theme, soon_days and
    // currency survive the clear.
    EXPECT_EQ(file.rows("SELECT key, value FROM settings ORDER BY key"),
              (std::vector<std::string>{"current_balance|0", "default_currency|EUR", "language|de", "soon_days|9",
                                        "tracking_start_date|2026-06-01", "ui_theme|dark"}));
    // Later connections enforce foreign keys again.
    EXPECT_THROW(db().add_transaction(day(1), Direction::incoming, Money::from_real(1.0), "RSD", 999), ConstraintError);
}

TEST_F(StoreTest, TheStockShellReadsTheFile)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        GTEST_SKIP() << "no sqlite3 shell on this machine";
    }
    db().add_transaction(day(1), Direction::incoming, Money::from_real(12.5), "RSD", std::nullopt, std::nullopt,
                         QStringLiteral("Čaj i šećer"));
    QProcess process;
    // integrity_check prints "ok" and foreign_key_check prints nothing when nothing is violated.
    // The output is therefore "ok" followed only by the description, read back as UTF-8.
    process.start(shell, {path("tillwise.db"), QStringLiteral("PRAGMA integrity_check; PRAGMA foreign_key_check; "
                                                              "SELECT description FROM transactions;")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("ok\nČaj i šećer\n"));
}

TEST_F(StoreTest, AFileWrittenByAnotherProgramInTheSameFormatOpensAsItIs)
{
    db_.reset();
    // The fixture's Database is closed and its file removed, so RawFile creates an empty file with
    // no format in it.
    QFile::remove(path("tillwise.db"));
    {
        // Same format, another writer's spelling: lower-case keywords, other
        // spacing, only some settings, rows of its own.
        RawFile other(path("tillwise.db"));
        // The other writer's schema has no balance_snapshots table and no indexes, uses a
        // lower-case 'received' in the status check, and stores two settings. Gorivo gets id 1 and
        // Zakup id 2.
        other.exec(R"(
            create table partners(id integer primary key autoincrement, name text not null unique,
                type text not null default 'other', phone text, email text, note text,
                created_at timestamp default current_timestamp);
            create table categories(id integer primary key autoincrement, name text not null unique,
                type_scope text default 'both', created_at timestamp default current_timestamp);
            create table transactions(id integer primary key autoincrement, due_date date not null,
                direction text not null check(direction in ('IN','OUT')), amount real not null,
                currency text default 'RSD', partner_id integer, category_id integer, description text,
                status text not null default 'PLANNED' check(status in ('PLANNED','PAID','received','OVERDUE')),
                paid_date date, note text, created_at timestamp default current_timestamp,
                updated_at timestamp default current_timestamp,
                foreign key(partner_id) references partners(id), foreign key(category_id) references categories(id));
            create table settings(key text primary key, value text);
            insert into settings values ('language', 'zh'), ('current_balance', '250.5');
            insert into categories(name, type_scope) values ('Gorivo', 'expense'), ('Zakup', 'expense');
            insert into transactions(due_date, direction, amount, category_id, description, status)
                values ('2026-03-20', 'OUT', 80, 2, 'Zakup ureda', 'PLANNED');
        )");
    }
    // schema_version goes up with every schema change. Reading it before the open shows whether
    // opening altered the schema.
    const std::string schema_before = RawFile(path("tillwise.db")).value("PRAGMA schema_version");
    Database opened(QStringLiteral("tillwise.db"));
    auto file = raw();
    // The lower-case "received" still counts: the table is not rebuilt.
    EXPECT_EQ(file.value("SELECT count(*) FROM sqlite_master WHERE name = 'transactions' AND sql LIKE '%received%'"),
              "1");
    EXPECT_EQ(opened.get_setting("language"), "zh");
    EXPECT_EQ(opened.get_current_balance(), money(250.5));
    // The missing soon_days setting is filled in with 3, while the settings already present keep
    // their values.
    EXPECT_EQ(opened.get_setting("soon_days"), "3");
    const auto rows = opened.get_transactions();
    ASSERT_EQ(rows.size(), 1u);
    // category_id 2 still resolves to Zakup, so the existing ids were left alone.
    EXPECT_EQ(rows[0].category_name, "Zakup");
    EXPECT_EQ(rows[0].currency, "RSD");
    EXPECT_EQ(file.value("SELECT id FROM categories WHERE name = 'Gorivo'"), "1");
    // Gorivo keeps id 1, and only the seven seeds not present are added: 7 + Gorivo + Zakup = 9.
    EXPECT_EQ(file.number("SELECT count(*) FROM categories"), 9);
    EXPECT_NE(file.value("PRAGMA schema_version"), schema_before); // the missing tables and indexes were added
    EXPECT_EQ(indexes_of_transactions(file).size(), 6u);
}

TEST_F(StoreTest, MigrationCheckAnswersOnlyForADefinitionWithoutReceived)
{
    struct Case {
        const char* setup;
        bool needs_migration;
    };
    // Expected answers: no table gives false; a check without RECEIVED gives true; 'Received'
    // gives false, so the match ignores case; a view named transactions gives false.
    const Case cases[] = {
        {"", false},
        {"CREATE TABLE transactions (id INTEGER, status TEXT CHECK(status IN ('PLANNED', 'PAID')))", true},
        {"CREATE TABLE transactions (id INTEGER, status TEXT CHECK(status IN ('PLANNED', 'Received')))", false},
        {"CREATE VIEW transactions AS SELECT 1 AS id", false},
    };
    for (const auto& c : cases) {
        // Each case gets its own in-memory database, so no case sees another's table.
        SQLite::Database connection(":memory:", SQLite::OPEN_READWRITE);
        if (*c.setup != '\0') {
            connection.exec(c.setup);
        }
        // The SQLiteCpp connection is wrapped in sql::Connection, the type
        // migrate_transactions_table takes.
        sql::Connection lent(connection);
        EXPECT_EQ(Database::migrate_transactions_table(lent), c.needs_migration) << c.setup;
    }
}

TEST_F(StoreTest, AnOldFormatFileIsMigratedOnceKeepingEveryRow)
{
    db_.reset();
    QFile::remove(path("tillwise.db"));
    std::vector<std::string> old_rows;
    {
        RawFile old(path("tillwise.db"));
        write_old_format(old);
        old_rows = old.rows(kOldRowsQuery);
    }
    ASSERT_EQ(old_rows.size(), 3u);

    Database migrated(QStringLiteral("tillwise.db"));
    auto file = raw();
    // Every old value comes through, including row 9's reference to the missing partner 42.
    EXPECT_EQ(file.rows(kOldRowsQuery), old_rows);
    EXPECT_NE(file.value("SELECT sql FROM sqlite_master WHERE name = 'transactions'")
                  .find("CHECK(status IN ('PLANNED', 'PAID', 'RECEIVED', 'OVERDUE'))"),
              std::string::npos);
    EXPECT_EQ(indexes_of_transactions(file), std::vector<std::string>(std::begin(kSixIndexes), std::end(kSixIndexes)));
    // No working copy is left behind under a transactions_backup name.
    EXPECT_EQ(file.number("SELECT count(*) FROM sqlite_master WHERE name LIKE 'transactions_backup%'"), 0);
    EXPECT_EQ(file.number("SELECT count(*) FROM pragma_foreign_key_list('transactions')"), 2);

    // Ids of rows deleted before the upgrade are not handed out again, and
    // the new status is accepted.
    EXPECT_EQ(migrated.add_transaction(day(1), Direction::incoming, Money::from_real(1.0)), 13);
    // Row 7 is incoming, so marking it paid stores RECEIVED, which the rebuilt check now admits.
    migrated.update_transaction_status(7, Status::paid, day(0));
    EXPECT_EQ(migrated.get_transaction_by_id(7)->status, Status::received);

    const std::string schema_after_first = file.value("PRAGMA schema_version");
    Database reopened(QStringLiteral("tillwise.db"));
    // A second open leaves schema_version unchanged, so an upgraded file is not migrated again.
    EXPECT_EQ(file.value("PRAGMA schema_version"), schema_after_first);
}

TEST_F(StoreTest, ALeftoverBackupTableNeverReplacesTheRowsBeingMigrated)
{
    db_.reset();
    QFile::remove(path("tillwise.db"));
    std::vector<std::string> old_rows;
    std::vector<std::string> leftover_rows;
    {
        RawFile old(path("tillwise.db"));
        write_old_format(old);
        // The leftover holds a stale copy of row 3 and an unrelated row 50. A migration that
        // reused this name would risk copying these rows back.
        old.exec("CREATE TABLE transactions_backup AS SELECT * FROM transactions WHERE id = 3;"
                 "UPDATE transactions_backup SET description = 'stale copy', status = 'PLANNED';"
                 "INSERT INTO transactions_backup (id, due_date, direction, amount, status) "
                 "VALUES (50, '2020-01-01', 'IN', 1, 'PLANNED')");
        old_rows = old.rows(kOldRowsQuery);
        leftover_rows = old.rows("SELECT * FROM transactions_backup ORDER BY id");
    }

    Database migrated(QStringLiteral("tillwise.db"));
    auto file = raw();
    EXPECT_EQ(file.rows(kOldRowsQuery), old_rows);
    // What the leftover holds is not ours to judge: it stays untouched.
    EXPECT_EQ(file.rows("SELECT * FROM transactions_backup ORDER BY id"), leftover_rows);
    // Exactly one table matches the backup pattern, so the migration's own copy was removed and
    // the leftover was kept.
    EXPECT_EQ(file.rows("SELECT name FROM sqlite_master WHERE name LIKE 'transactions_backup%'"),
              std::vector<std::string>{"transactions_backup"});
}

TEST_F(StoreTest, AMigrationThatCannotFinishLeavesTheOldTableAsItWas)
{
    db_.reset();
    QFile::remove(path("tillwise.db"));
    std::vector<std::string> old_rows;
    {
        // Lacks the note column, so the copy back cannot name all thirteen.
        RawFile old(path("tillwise.db"));
        // The table has twelve columns, without note, so copying rows into the thirteen-column
        // table fails partway.
        old.exec("CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, due_date DATE NOT NULL, "
                 "direction TEXT NOT NULL, amount REAL NOT NULL, currency TEXT, partner_id INTEGER, "
                 "category_id INTEGER, description TEXT, status TEXT CHECK(status IN ('PLANNED', 'PAID')), "
                 "paid_date DATE, created_at TIMESTAMP, updated_at TIMESTAMP);"
                 "INSERT INTO transactions VALUES (1, '2025-01-01', 'IN', 5, 'RSD', NULL, NULL, 'x', 'PAID', "
                 "NULL, '2025-01-01 00:00:00', '2025-01-01 00:00:00');");
        old_rows = old.rows(kOldRowsQuery);
    }
    // Opening throws DatabaseError. The checks below show that the rebuild was undone as a whole:
    // the rows are the same, there is no backup table, and the old check still lacks RECEIVED.
    EXPECT_THROW(Database(QStringLiteral("tillwise.db")), DatabaseError);
    auto file = raw();
    EXPECT_EQ(file.rows(kOldRowsQuery), old_rows);
    EXPECT_EQ(file.number("SELECT count(*) FROM sqlite_master WHERE name LIKE 'transactions_backup%'"), 0);
    EXPECT_EQ(file.value("SELECT sql FROM sqlite_master WHERE name = 'transactions'").find("RECEIVED"),
              std::string::npos);
}
