// Damaged files, unusable paths, a file locked by another program, and writes
// that fail halfway.
#include "store_fixture.h"
#include "store/sql.h"
#include "support/lock_wait_watch.h"

#include <SQLiteCpp/Database.h>

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace tillwise;
using tillwise::testing::LockWaitWatch;
using tillwise::testing::RawFile;
using tillwise::testing::StoreTest;

namespace {

using Operation = std::pair<const char*, std::function<void(Database&)>>;

// One call for each public write. The ids and values used are valid in the files these lists run
// against, so a failure can only come from the lock being tested.
std::vector<Operation> writes()
{
    return {
        {"add_transaction",
         [](Database& db) { db.add_transaction("2026-04-01", Direction::incoming, Money::from_real(1.0)); }},
        {"update_transaction",
         [](Database& db) {
             db.update_transaction(1, "2026-01-01", Direction::outgoing, Money::from_real(2.0), std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt);
         }},
        {"update_transaction_status",
         [](Database& db) { db.update_transaction_status(1, Status::paid, "2026-03-15"); }},
        {"delete_transaction", [](Database& db) { db.delete_transaction(1); }},
        {"set_setting", [](Database& db) { db.set_setting("language", "en"); }},
        {"update_overdue_status", [](Database& db) { db.update_overdue_status(); }},
        {"clear_all_user_data", [](Database& db) { db.clear_all_user_data(); }},
        {"add_partner", [](Database& db) { db.add_partner("Novi"); }},
        {"update_partner",
         [](Database& db) { db.update_partner(1, "Drugo ime", "other", std::nullopt, std::nullopt, std::nullopt); }},
        {"delete_partner", [](Database& db) { db.delete_partner(1); }},
        {"add_category", [](Database& db) { db.add_category("Nova"); }},
        {"delete_category", [](Database& db) { db.delete_category(1); }},
    };
}

// One call for each read, used to show which locks let readers through.
std::vector<Operation> reads()
{
    return {
        {"get_setting", [](Database& db) { db.get_setting("language"); }},
        {"get_transactions", [](Database& db) { db.get_transactions(); }},
        {"get_transaction_by_id", [](Database& db) { db.get_transaction_by_id(1); }},
        {"get_partners", [](Database& db) { db.get_partners(); }},
        {"get_categories", [](Database& db) { db.get_categories(); }},
        {"get_realized_balance", [](Database& db) { db.get_realized_balance(); }},
        {"get_projection_7_days", [](Database& db) { db.get_projection_7_days(); }},
        {"get_urgent_transactions", [](Database& db) { db.get_urgent_transactions(); }},
    };
}

// Rows of all four tables are dumped in id order and prefixed with their table name, so one vector
// comparison covers the whole file's content.
std::vector<std::string> everything(RawFile& file)
{
    std::vector<std::string> all;
    for (const char* table : {"transactions", "partners", "categories", "settings"}) {
        for (auto& row : file.rows(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
            all.push_back(std::string(table) + ": " + row);
        }
    }
    return all;
}

} // namespace

TEST_F(StoreTest, ConnectionsWaitTenSecondsByDefaultAndEnforceForeignKeys)
{
    EXPECT_EQ(Database::kDefaultBusyTimeoutMs, 10000);
    Database standard(QStringLiteral("tillwise.db"));
    EXPECT_EQ(standard.busy_timeout_ms(), 10000);
    EXPECT_EQ(standard.db_path(), "tillwise.db");
    auto connection = standard.get_connection();
    EXPECT_EQ(connection->sqlite().execAndGet("PRAGMA busy_timeout").getInt(), 10000);
    EXPECT_EQ(connection->sqlite().execAndGet("PRAGMA foreign_keys").getInt(), 1);
}

// The text is repeated so the file is far larger than a database header. OperationalError is
// caught first, so a damaged file reported as that subtype fails the test.
TEST_F(StoreTest, AFileThatIsNotADatabaseGivesADatabaseError)
{
    QFile file(path("notes.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("These are my notes, not a database.\n").repeated(200));
    file.close();
    try {
        Database opened(QStringLiteral("notes.db"));
        ADD_FAILURE() << "opened a text file";
    } catch (const OperationalError&) {
        ADD_FAILURE() << "a damaged file is not an operational error";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
    }
}

TEST_F(StoreTest, ATruncatedFileGivesADatabaseErrorNotACrash)
{
    // Four hundred padded partner names give a file of many pages, over 40,000 bytes, so cutting
    // it loses data that a full read must reach.
    raw().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
               "INSERT INTO partners (name) SELECT 'Partner ' || i || ' ' || printf('%.200c', 'x') FROM n");
    // The store's connection is closed so the file on disk is complete before its bytes are read.
    db_.reset();
    QFile original(path("tillwise.db"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    ASSERT_GT(bytes.size(), 40000);

    // The cuts fall inside the header region, after the first 4096 bytes, and at half the file.
    // Each must fail as damage while opening or while reading all partners.
    for (const qsizetype keep : {qsizetype(50), qsizetype(4096), bytes.size() / 2}) {
        const QString name = QStringLiteral("cut_%1.db").arg(keep);
        QFile cut(path(name));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(keep));
        cut.close();
        try {
            Database opened(name);
            // Opening may get by on the pages it needs; reading everything may not.
            opened.get_partners();
            ADD_FAILURE() << "read all partners from a file cut at " << keep << " bytes";
        } catch (const DatabaseError& error) {
            // A damaged file is neither a refused value nor a busy or missing file.
            EXPECT_EQ(dynamic_cast<const OperationalError*>(&error), nullptr) << keep;
            EXPECT_EQ(dynamic_cast<const ConstraintError*>(&error), nullptr) << keep;
            EXPECT_STREQ(error.what(), "database disk image is malformed") << keep;
        }
    }
}

TEST_F(StoreTest, APathThatCannotBeCreatedGivesAnOperationalError)
{
    QFile blocker(path("plain_file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("x");
    blocker.close();
    try {
        // A regular file is in the way of the directory, so SQLite cannot create the database and
        // reports the open failure as an operational error.
        Database opened(QStringLiteral("plain_file/tillwise.db"));
        ADD_FAILURE() << "created a file below a regular file";
    } catch (const OperationalError& error) {
        EXPECT_STREQ(error.what(), "unable to open database file");
    }
}

TEST_F(StoreTest, APathThatLooksLikeAUriIsStillAPlainFile)
{
    // The name is taken as a literal file name, not parsed as an SQLite URI: the "mode=ro" part
    // does not stop the write, and a file with exactly this name appears.
    Database odd(QStringLiteral("file:odd.db?mode=ro"));
    odd.set_setting("language", "es");
    EXPECT_TRUE(QFile::exists(path("file:odd.db?mode=ro")));
    EXPECT_EQ(odd.get_setting("language"), "es");
}

TEST_F(StoreTest, AFileLockedByAnotherProgramFailsEveryOperationAndWritesNothing)
{
    const auto partner = db().add_partner("Ana");
    db().add_transaction(day(-3), Direction::outgoing, Money::from_real(10.0), "RSD", partner, 1,
                         QStringLiteral("zaključano"));
    // A separate raw connection plays the other program; its locks apply to the store's connection
    // like any outside process.
    auto other = raw();
    const auto before = everything(other);

    // An exclusive lock keeps out readers and writers alike.
    other.exec("BEGIN EXCLUSIVE");
    auto operations = writes();
    for (auto& read : reads()) {
        operations.push_back(read);
    }
    // With an exclusive lock held, every operation, including each read, must fail with SQLite's
    // busy message rather than wait forever or succeed.
    for (const auto& [name, operation] : operations) {
        try {
            operation(db());
            ADD_FAILURE() << name << " ran on a locked file";
        } catch (const OperationalError& error) {
            EXPECT_STREQ(error.what(), "database is locked") << name;
        }
    }
    other.exec("COMMIT");

    // A pending write of the other program lets readers in but no writer.
    other.exec("BEGIN IMMEDIATE; UPDATE settings SET value = 'zh' WHERE key = 'language'");
    for (const auto& [name, operation] : writes()) {
        try {
            operation(db());
            ADD_FAILURE() << name << " wrote past another writer";
        } catch (const OperationalError& error) {
            EXPECT_STREQ(error.what(), "database is locked") << name;
        }
    }
    for (const auto& [name, operation] : reads()) {
        EXPECT_NO_THROW(operation(db())) << name;
    }
    other.exec("ROLLBACK");

    // A reader that stays in its transaction lets a write run but not commit:
    // the failure comes at COMMIT, after the statements succeeded.
    other.exec("BEGIN; SELECT count(*) FROM transactions");
    // Here statements run but the commit cannot, so each write must roll back its own uncommitted
    // changes when it reports the failure.
    for (const auto& [name, operation] : writes()) {
        try {
            operation(db());
            ADD_FAILURE() << name << " committed under a reader";
        } catch (const OperationalError& error) {
            EXPECT_STREQ(error.what(), "database is locked") << name;
        }
    }
    other.exec("COMMIT");
    // Across all three phases, no failed write left anything behind.
    EXPECT_EQ(everything(other), before);
}

TEST_F(StoreTest, AnOperationWaitsForAShortLockInsteadOfFailing)
{
    const auto id = db().add_transaction(day(1), Direction::incoming, Money::from_real(10.0));
    // `watch` lets the helper thread release the lock only once the update has been seen waiting
    // on it, so the test shows a wait, not a lucky ordering.
    LockWaitWatch watch;
    // A long timeout keeps the update waiting however slowly the helper thread is scheduled.
    Database patient(QStringLiteral("tillwise.db"), 60000);
    auto other = raw();
    // The other writer holds its write lock while our read-then-write starts;
    // the update must wait for it rather than fail when it needs to write.
    // The lock goes once the update is seen waiting for it.
    other.exec("BEGIN IMMEDIATE; UPDATE transactions SET note = 'drugi' WHERE id = " + std::to_string(id));
    std::thread release([&] {
        watch.wait();
        other.exec("COMMIT");
    });
    EXPECT_NO_THROW(patient.update_transaction_status(id, Status::paid, day(0)));
    // Called once the update has returned, so the helper thread is not left blocked if the update
    // never had to wait.
    watch.give_up();
    release.join();
    EXPECT_TRUE(watch.slept()) << "the update never had to wait";
    const auto record = db().get_transaction_by_id(id);
    // Marking an incoming transaction paid is stored as received. The other writer's note
    // survives, so the update read the row after that commit and did not overwrite it.
    EXPECT_EQ(record->status, Status::received);
    EXPECT_EQ(record->note, "drugi");
}

TEST_F(StoreTest, AMissingTableIsAnOperationalError)
{
    // Dropping the table behind the store's back makes the listing, the insert and the balance
    // read all fail as operational errors, with SQLite's message.
    raw().exec("DROP TABLE transactions");
    try {
        db().get_transactions();
        ADD_FAILURE() << "listed a missing table";
    } catch (const OperationalError& error) {
        EXPECT_STREQ(error.what(), "no such table: transactions");
    }
    EXPECT_THROW(db().add_transaction(day(1), Direction::incoming, Money::from_real(1.0)), OperationalError);
    EXPECT_THROW(db().get_realized_balance(), OperationalError);
}

TEST_F(StoreTest, AWriteThatFailsHalfwayCommitsNothing)
{
    const auto partner = db().add_partner("Ana");
    db().add_transaction(day(1), Direction::incoming, Money::from_real(5.0), "RSD", partner, 1);
    db().set_setting("current_balance", "77.0");
    auto file = raw();
    // Another program's rule refuses the reset's last step, after the deletes
    // and the reseeding have run on the connection.
    file.exec("CREATE TRIGGER keep_balance BEFORE UPDATE ON settings WHEN NEW.key = 'tracking_start_date' "
              "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END;"
              "CREATE TRIGGER keep_balance_insert BEFORE INSERT ON settings WHEN NEW.key = 'tracking_start_date' "
              "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END;");
    const auto before = everything(file);
    try {
        db().clear_all_user_data();
        ADD_FAILURE() << "the reset ran through the refusal";
    } catch (const ConstraintError& error) {
        EXPECT_STREQ(error.what(), "settings are read-only");
    }
    // The deletes and the reseeding that ran before the refusal are all undone, so the reset runs
    // as one transaction.
    EXPECT_EQ(everything(file), before);
}
