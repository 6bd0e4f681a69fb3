// Moving a firm's data between a file and a shared database: the import and
// export of DataFileMaintenance on a server, and the copy under them.
#include "support/core/scratch_postgres.h"

#include "bank/statement_line.h"
#include "store/data_file_maintenance.h"
#include "store/database.h"
#include "store/server_transfer.h"
#include "store/sql.h"
#include "store/store_sql.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <QThread>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tillwise;
using tillwise::testing::ScratchDatabase;

namespace {

// Builds an amount from whole cents in RSD: rsd(7'000) is 7000 cents, which is 70.00 RSD.
Money rsd(std::int64_t cents)
{
    return Money::from_cents(cents, QStringLiteral("RSD"));
}

// Opens a raw SQLite connection that reads and writes, creating the file if it is missing. The
// tests use it to write rows that Database itself would not write. QFile::encodeName turns the
// path into the local 8-bit form that SQLite expects.
std::unique_ptr<sql::Connection> open_file(const QString& path)
{
    return std::make_unique<sql::Connection>(std::make_unique<SQLite::Database>(
        QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE));
}

// Every row of every table of the store, each value as the program reads it:
// amounts in whole cents, an empty date as none.
std::vector<std::string> rows_of(sql::Connection& connection)
{
    std::vector<std::string> rows;
    for (const auto& table : store_sql::kTables) {
        // Sorting by the first two columns makes the row order the same on both engines, so the
        // vectors can be compared whole.
        sql::Statement read(connection, std::string("SELECT * FROM ") + table.name + " ORDER BY 1, 2");
        while (read.step()) {
            std::string row = table.name;
            for (int i = 0; i < read.column_count(); ++i) {
                const std::string name = read.column_name(i);
                const sql::Column value = read.column(i);
                std::string text = value.is_null() ? "NULL" : value.string();
                // Any column whose name contains "amount" counts as money. Both sides are turned
                // into whole cents, so a file's double and the server's decimal compare equal when
                // they stand for the same cents.
                const bool money = name.find("amount") != std::string::npos;
                if (money && !value.is_null()) {
                    // On SQLite the stored double is rounded by Money::from_real. On the server,
                    // the decimal text is parsed.
                    text = std::to_string(value.dialect() == sql::Dialect::sqlite
                                              ? Money::from_real(value.real()).cents()
                                              : Money::parse(QString::fromStdString(text))->cents());
                }
                // An empty text in a date column, or in a column ending in "_at", reads as NULL.
                // This makes the file's empty paid date equal to the server's missing one.
                if (text.empty() && (name.find("date") != std::string::npos || name.ends_with("_at"))) {
                    text = "NULL";
                }
                row += " " + name + "=" + text;
            }
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<std::string> rows_of(const QString& target)
{
    // Database::is_server_target decides whether the target is a connection string or a file path.
    // A server target gets its own PostgreSQL connection, which closes when the function returns.
    if (Database::is_server_target(target)) {
        auto connection = sql::Connection::connect_postgresql(target.toStdString());
        return rows_of(*connection);
    }
    return rows_of(*open_file(target));
}

// The indexes and triggers a file holds, by name.
std::vector<std::string> schema_of(const QString& file)
{
    // Reads only sqlite_master, so it works only on files. Each name carries its type in front, so
    // an index and a trigger with the same name stay apart.
    auto connection = open_file(file);
    sql::Statement read(*connection, "SELECT type || ' ' || name FROM sqlite_master "
                                     "WHERE type IN ('index', 'trigger') ORDER BY 1");
    std::vector<std::string> names;
    while (read.step()) {
        names.push_back(read.column(0).string());
    }
    return names;
}

std::string text(const Money& amount)
{
    return std::to_string(amount.cents());
}

// The figures the screens show, read through the store.
std::vector<std::string> figures_of(const Database& db)
{
    // The window runs from forty days back to forty days ahead. It covers every due date fill
    // sets, from five days back to four ahead, and the series start ten days back.
    const QString from = dates::today_plus(-40);
    const QString to = dates::today_plus(40);
    std::vector<std::string> figures;
    // Shows the realized balance twice: once in the default currency and once for EUR only, which
    // catches the row fill adds in EUR.
    figures.push_back("balance " + text(db.get_current_balance()) + " realized " + text(db.get_realized_balance()) +
                      " eur " + text(db.get_realized_balance(std::nullopt, QStringLiteral("EUR"))));
    figures.push_back("net " + text(db.get_net_realized_for_due_range(from, to)));
    const ProjectionTotals projection = db.get_projection_for_due_range(from, to);
    figures.push_back("projection " + text(projection.inflows) + " " + text(projection.outflows) + " " +
                      text(projection.projection));
    for (const DayFlow& day : db.get_daily_flows(from, to, QStringLiteral("RSD"))) {
        figures.push_back("day " + day.date.toStdString() + " " + text(day.incoming) + " " + text(day.outgoing));
    }
    for (const CurrencyFigures& other :
         db.get_other_currency_figures(QStringLiteral("RSD"), clock::today_text(), from, to)) {
        figures.push_back("other " + other.currency.toStdString() + " " + text(other.realized) + " " + text(other.net) +
                          " " + text(other.projected) + " " + std::to_string(other.open_rows));
    }
    // Each transaction becomes one line: its id, its amount in cents, and its paid date or "-".
    // When they exist, the line also gets its part-payment figures and a mark for a series link.
    for (const TransactionRecord& row : db.get_transactions()) {
        // The file's empty paid date is the server's none; both read as none.
        const QString paid = row.paid_date.value_or(QString());
        std::string line = "row " + std::to_string(row.id) + " " + text(row.amount) + " " +
                           (paid.isEmpty() ? std::string("-") : paid.toStdString());
        if (const auto parts = db.get_payment_parts(row.id)) {
            line += " parts " + std::to_string(parts->open_id) + " " + text(parts->paid) + " " +
                    text(parts->original_amount);
        }
        if (const auto link = db.get_series_link(row.id)) {
            line += " series";
        }
        figures.push_back(line);
    }
    for (const SeriesOverview& series : db.get_series()) {
        std::string line = "series " + std::to_string(series.series.id) + " " + text(series.series.amount);
        // Lists the next three due dates of each series, so a broken rule or start date shows up
        // as different dates.
        for (const auto& next : db.upcoming_occurrences(series.series.id, 3)) {
            line += " " + next.due.toString(Qt::ISODate).toStdString();
        }
        figures.push_back(line);
    }
    for (const StatementImportRecord& import : db.get_statement_imports()) {
        figures.push_back("import " + import.file_name.toStdString() + " " + std::to_string(import.line_count) + " " +
                          std::to_string(import.matched_count) + " " + std::to_string(import.created_count));
    }
    return figures;
}

// A file that holds something of every table: partners and categories with
// UTF-8 names, amounts the file stores inexactly, a settled row with an
// empty paid date, a payment paid in parts, a series and its occurrences,
// a confirmed statement with its lines and the rows it touched.
void fill(Database& db, const QString& path)
{
    // The partner and category names mix Latin letters with diacritics and CJK characters, so any
    // loss of UTF-8 in the copy shows.
    const auto partner = db.add_partner(QStringLiteral("Šime Ćirić · 电费"), QStringLiteral("supplier"),
                                        QStringLiteral("+381 11"), QStringLiteral("š@example.rs"));
    const auto category = db.add_category(QStringLiteral("Režije ž"), QStringLiteral("expense"));
    // 2'500'000'000 cents is 25,000,000.00 RSD. The row is marked received the day after its due
    // date.
    const auto big = db.add_transaction(dates::today_plus(-3), Direction::incoming, rsd(2'500'000'000),
                                        QStringLiteral("RSD"), partner, category, QStringLiteral("Ugovor «A»"));
    db.update_transaction_status(big, Status::received, dates::today_plus(-2));
    // The amounts of inexact and half are only placeholders. Below, they are overwritten with raw
    // doubles.
    const auto inexact = db.add_transaction(dates::today_plus(-1), Direction::outgoing, rsd(30));
    const auto half = db.add_transaction(dates::today_plus(-1), Direction::outgoing, rsd(100));
    // Marked paid here; further down, its paid_date is blanked straight in the file.
    const auto empty_paid = db.add_transaction(dates::today_plus(-5), Direction::outgoing, rsd(1234));
    db.update_transaction_status(empty_paid, Status::paid);
    // An EUR row with no partner, category or description, only a note. This leaves empty optional
    // fields in the copy.
    db.add_transaction(dates::today_plus(4), Direction::incoming, Money::from_cents(9999, QStringLiteral("EUR")),
                       QStringLiteral("EUR"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("napomena"));
    const auto open =
        db.add_transaction(dates::today_plus(2), Direction::outgoing, rsd(100'000), QStringLiteral("RSD"), partner);
    db.add_partial_payment(open, rsd(25'050), dates::today_plus(-1));
    db.set_setting(QStringLiteral("current_balance"), QStringLiteral("1000.55"));

    SeriesRecord series;
    series.direction = Direction::outgoing;
    // 4'500'00 is 450000 cents, which is 4,500.00 RSD.
    series.amount = rsd(4'500'00);
    series.partner_id = partner;
    series.description = QStringLiteral("Kirija");
    series.rule.unit = recurrence::Unit::week;
    // Weekly from ten days back, so the series has dates on both sides of today.
    series.rule.start = clock::today().addDays(-10);
    db.add_series(series);

    const auto bill = db.add_transaction(dates::today_plus(1), Direction::outgoing, rsd(7'000));
    // The matched line points at bill, a 70.00 RSD outgoing row, with the same amount.
    StatementLineEntry matched;
    matched.line_key = QStringLiteral("k1");
    matched.booking_date = dates::today_plus(0);
    matched.amount = rsd(7'000);
    matched.outcome = LineOutcome::matched;
    matched.transaction_id = bill;
    // created and skipped start as copies of the line before them, so they keep its booking date.
    // Each then gets its own key and outcome. created also gets its own direction, amount and
    // description, and it drops the transaction link.
    StatementLineEntry created = matched;
    created.line_key = QStringLiteral("k2");
    created.direction = Direction::incoming;
    created.amount = rsd(333);
    created.description = QStringLiteral("Uplata ćevapi");
    created.outcome = LineOutcome::created;
    created.transaction_id.reset();
    StatementLineEntry skipped = created;
    skipped.line_key = QStringLiteral("k3");
    skipped.outcome = LineOutcome::skipped;
    db.confirm_statement(QStringLiteral("izvod.csv"), {matched, created, skipped}, QStringLiteral("RSD"),
                         bank::touched_payment_label);

    // What another program may leave: amounts that are no whole cents as
    // doubles, and an empty paid date on a settled row.
    auto file = open_file(path);
    // One statement serves both rows; reset clears it between runs so the next bind starts fresh.
    sql::Statement amount(*file, "UPDATE transactions SET amount = ? WHERE id = ?");
    // Neither 0.1 + 0.2 nor 1.005 is exact as a double, so the file now holds amounts that are not
    // whole cents.
    for (const auto& [id, value] : {std::pair{inexact, 0.1 + 0.2}, std::pair{half, 1.005}}) {
        amount.bind(1, value);
        amount.bind(2, static_cast<long long>(id));
        amount.exec();
        amount.reset();
    }
    sql::Statement paid(*file, "UPDATE transactions SET paid_date = '' WHERE id = ?");
    paid.bind(1, static_cast<long long>(empty_paid));
    paid.exec();
    // 1234.565 lies on a half cent, so it tests how the snapshot's balance_amount is rounded on
    // the way to the server.
    file->exec("INSERT INTO balance_snapshots (date, balance_amount, currency, note) "
               "VALUES ('2026-01-31', 1234.565, 'RSD', 'kraj januara')");
}

// scratch_ is constructed before folder_, so each test gets both a fresh PostgreSQL database and a
// temporary folder.
class ServerTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary folder cannot be made, the test stops here before the working directory
        // is changed.
        ASSERT_TRUE(folder_.isValid());
        // Kept so TearDown can go back to it; otherwise later tests would work inside a folder
        // that has been deleted.
        previous_ = QDir::currentPath();
        // The server's safety copies go to the working directory.
        QDir::setCurrent(folder_.path());
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    // The scratch database's connection string, which Database takes as a server target.
    QString server() const { return QString::fromStdString(scratch_.conninfo()); }
    // A file with one payment in it, to import.
    QString one_payment_file() const
    {
        // The Database closes when the function returns, so the payment is written to firm.db
        // before anyone imports it.
        const QString file_path = path("firm.db");
        Database file(file_path);
        file.add_transaction(clock::today_text(), Direction::outgoing, rsd(77));
        return file_path;
    }

    ScratchDatabase scratch_;
    QTemporaryDir folder_;
    QString previous_;
};

TEST_F(ServerTransfer, AFileMovesToTheServerAndBackWithEveryRowAndFigure)
{
    const QString original = path("firm.db");
    {
        // The scope closes the Database that did the filling before fill's raw writes are read
        // back through new connections.
        Database file(original);
        fill(file, original);
    }
    Database file(original);
    Database shared(server());
    // This row must be gone after the import, because the import replaces the shared data and does
    // not merge into it.
    shared.add_transaction(clock::today_text(), Direction::incoming, rsd(1)); // replaced by the import
    int announced = 0;
    QObject::connect(&shared.data_file(), &DataFile::changed, [&] { ++announced; });

    DataFileMaintenance(shared).import_from(original);
    // The whole import raises changed exactly once, not once per table or row.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(rows_of(server()), rows_of(original));
    EXPECT_EQ(figures_of(shared), figures_of(file));

    const QString exported = path("exported.db");
    DataFileMaintenance(shared).export_to(exported);
    EXPECT_EQ(rows_of(exported), rows_of(original));
    // The exported file gets the same indexes and triggers as a file the program made itself.
    EXPECT_EQ(schema_of(exported), schema_of(original));
    Database back(exported);
    // Read through the totals the exported file keeps, and its own check.
    EXPECT_EQ(figures_of(back), figures_of(shared));
    EXPECT_NO_THROW(back.check_contents());
    // No hidden temporary file from the export is left beside it.
    EXPECT_TRUE(QDir(folder_.path()).entryList({QStringLiteral(".exported.db.tmp-*")}, QDir::Hidden).isEmpty());

    // The totals go on with the file's next writes, as in any file.
    const auto later = back.add_transaction(clock::today_text(), Direction::incoming, rsd(5));
    back.update_transaction_status(later, Status::received, clock::today_text());
    // The later row of 5 cents is received today, so back's realized balance must be exactly 5
    // cents above the server's. This shows the totals kept in the file carry on correctly.
    EXPECT_EQ(back.get_realized_balance().cents(), shared.get_realized_balance().cents() + 5);

    // The statement's record came along: its undo finds every row it
    // touched as the statement left it, on either side.
    const std::int64_t import_id = shared.get_statement_imports().at(0).id;
    EXPECT_TRUE(shared.undo_statement_import(import_id).empty());
    EXPECT_TRUE(back.undo_statement_import(import_id).empty());
    // With the later row deleted, back holds again just what the server holds.
    back.delete_transaction(later);
    EXPECT_EQ(figures_of(back), figures_of(shared));

    // The server hands out ids after the imported ones.
    EXPECT_EQ(shared.add_partner(QStringLiteral("Novi")), 2);
}

TEST_F(ServerTransfer, AmountsReachTheServerAsTheFileCountsThem)
{
    // stored is the double written to the file; on_server is the decimal text the server should
    // hold for it after the import.
    struct Case {
        double stored;
        const char* on_server;
    };
    // -0.004999 has to arrive as "0.00" with no sign, and 999'999'999'999.99 has to keep all its
    // digits.
    const Case cases[] = {
        {0.1 + 0.2, "0.30"}, {1.005, "1.00"},
        {1.015, "1.01"},     {-2.675, "-2.68"},
        {0.125, "0.13"},     {25'000'000.0, "25000000.00"},
        {-0.004999, "0.00"}, {999'999'999'999.99, "999999999999.99"},
    };
    const QString original = path("amounts.db");
    {
        Database file(original);
        // Database creates the file with the store's tables and one payment per case. The
        // snapshots carrying the raw doubles are written afterwards.
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            file.add_transaction(clock::today_text(), Direction::outgoing, rsd(1));
        }
    }
    {
        auto raw = open_file(original);
        sql::Statement amount(*raw,
                              "INSERT INTO balance_snapshots (id, date, balance_amount) VALUES (?, '2026-01-01', ?)");
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            amount.bind(1, static_cast<long long>(i + 1));
            amount.bind(2, cases[i].stored);
            amount.exec();
            amount.reset();
        }
    }
    Database shared(server());
    DataFileMaintenance(shared).import_from(original);
    auto connection = sql::Connection::connect_postgresql(scratch_.conninfo());
    // Casting to text gives the server's own decimal form, so its rounding can be compared as a
    // string.
    sql::Statement read(*connection, "SELECT balance_amount::text FROM balance_snapshots WHERE id = ?");
    const QString exported = path("back.db");
    DataFileMaintenance(shared).export_to(exported);
    auto back = open_file(exported);
    sql::Statement read_back(*back, "SELECT balance_amount FROM balance_snapshots WHERE id = ?");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        read.reset();
        read.bind(1, static_cast<long long>(i + 1));
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.column(0).string(), cases[i].on_server) << cases[i].stored;
        read_back.reset();
        read_back.bind(1, static_cast<long long>(i + 1));
        ASSERT_TRUE(read_back.step());
        // After export, the file holds the double rounded to cents by Money::from_real, not the
        // original double.
        EXPECT_EQ(read_back.column(0).real(), Money::from_real(cases[i].stored).to_real()) << cases[i].stored;
    }
}

// What a file may hold that makes it no import: refused by the checks before
// anything is copied, or by the server halfway through the copy.
TEST_F(ServerTransfer, ARefusedImportLeavesTheServerAsItWas)
{
    struct Case {
        const char* name;
        void (*make)(const QString& path);
        // Only cases that get past the checks reach the server's safety copy. A refusal by the
        // server in the middle of the copy comes after that copy.
        bool safety_copy; // whether it got past the checks
    };
    const Case cases[] = {
        {"damaged",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // A valid 16-byte SQLite header followed by 4000 filler bytes, so the file looks like
             // SQLite but cannot be read as a database.
             file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\x5a'));
         },
         false},
        {"foreign",
         [](const QString& path) {
             // Built under another name and moved into place, so the file at path appears only
             // when it is complete.
             auto raw = open_file(path + QStringLiteral(".tmp"));
             raw->exec(
                 "CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL); INSERT INTO invoices VALUES (1, 2)");
             raw.reset();
             QFile::rename(path + QStringLiteral(".tmp"), path);
         },
         false},
        {"a partner that is gone, in a table that names no keys",
         [](const QString& path) {
             {
                 auto raw = open_file(path + QStringLiteral(".tmp"));
                 // The table declares no foreign keys, so SQLite accepts the second row with
                 // partner 77. The Database opened below adds partner 1, which leaves exactly one
                 // row pointing at a partner that does not exist.
                 raw->exec(R"(CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, due_date DATE NOT NULL,
                     direction TEXT NOT NULL, amount REAL NOT NULL, currency TEXT DEFAULT 'RSD', partner_id INTEGER,
                     category_id INTEGER, description TEXT,
                     status TEXT NOT NULL DEFAULT 'PLANNED' CHECK(status IN ('PLANNED', 'PAID', 'RECEIVED', 'OVERDUE')),
                     paid_date DATE, note TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
                     updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP))");
                 raw->exec("INSERT INTO transactions (due_date, direction, amount, partner_id) "
                           "VALUES ('2026-03-01', 'OUT', 10, 1), ('2026-03-02', 'OUT', 20, 77)");
             }
             Database set_up(path + QStringLiteral(".tmp"));
             set_up.add_partner(QStringLiteral("Prvi"));
             QFile::rename(path + QStringLiteral(".tmp"), path);
         },
         true},
        {"a snapshot dated with no date",
         [](const QString& path) {
             {
                 Database file(path);
                 file.add_transaction(QStringLiteral("2026-03-01"), Direction::outgoing, rsd(10));
             }
             // The snapshot's date is text that is no date. The Database scope above has closed
             // before this raw insert.
             open_file(path)->exec("INSERT INTO balance_snapshots (date, balance_amount) VALUES ('kraj meseca', 5)");
         },
         true},
    };
    Database shared(server());
    shared.add_partner(QStringLiteral("Ostaje"));
    shared.add_transaction(clock::today_text(), Direction::incoming, rsd(4'200));
    const auto before = rows_of(server());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("source.db");
        // Each case starts with no source file left over from the case before it.
        QFile::remove(source);
        c.make(source);
        int announced = 0;
        // The connection is kept so it can be cut after each case. Otherwise the lambda would
        // still count into a local that no longer exists.
        const auto connection = QObject::connect(&shared.data_file(), &DataFile::changed, [&] { ++announced; });
        EXPECT_THROW(DataFileMaintenance(shared).import_from(source), DatabaseError);
        QObject::disconnect(connection);
        EXPECT_EQ(announced, 0);
        EXPECT_EQ(rows_of(server()), before);
        const QString safety = QDir(folder_.path()).filePath(QLatin1String(DataFileMaintenance::kServerSafetyCopyName));
        EXPECT_EQ(QFile::exists(safety), c.safety_copy);
        // Removed so the next case checks its own safety copy, not the one left by this case.
        QFile::remove(safety);
    }
}

TEST_F(ServerTransfer, AnImportWhoseSessionIsKilledHalfwayLeavesTheServerAsItWas)
{
    const QString original = path("firm.db");
    {
        Database file(original);
        fill(file, original);
    }
    Database shared(server());
    shared.add_partner(QStringLiteral("Ostaje"));
    const auto before = rows_of(server());
    // The import stops at its first balance snapshot, after the partners,
    // categories and transactions, until this session lets it go.
    auto holder = sql::Connection::connect_postgresql(scratch_.conninfo());
    // holder takes advisory lock 4242. The trigger below tries to take the same lock, so the
    // import's session blocks at its first insert into balance_snapshots.
    holder->exec("SELECT pg_advisory_lock(4242)");
    holder->exec("CREATE FUNCTION wait_here() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$ BEGIN PERFORM pg_advisory_lock(4242); RETURN NULL; END $$; "
                 "CREATE TRIGGER wait_here AFTER INSERT ON balance_snapshots "
                 "FOR EACH STATEMENT EXECUTE FUNCTION wait_here()");

    std::exception_ptr failure;
    std::thread import([&] {
        try {
            DataFileMaintenance(shared).import_from(original);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    long long killed = 0;
    // Terminates every session in this database that is waiting on an advisory lock. Its result
    // read as an integer gives 1 when one session was terminated, and the loop ends.
    sql::Statement waiting(*holder, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname = current_database() AND wait_event = 'advisory'");
    // Up to 1200 tries, 50 ms apart: about a minute for the import to reach the snapshots.
    for (int attempt = 0; attempt < 1200 && killed == 0; ++attempt) {
        waiting.reset();
        killed = waiting.step() ? waiting.column(0).int64() : 0;
        if (killed == 0) {
            QThread::msleep(50);
        }
    }
    // Releasing the lock lets the import finish if it was never killed, so join cannot hang.
    holder->exec("SELECT pg_advisory_unlock(4242)");
    import.join();
    // Dropped so no later insert into balance_snapshots in this database blocks on the lock.
    holder->exec("DROP TRIGGER wait_here ON balance_snapshots; DROP FUNCTION wait_here()");

    ASSERT_EQ(killed, 1) << "the import never reached its snapshots";
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), DatabaseError);
    // The terminated session's partial copy leaves nothing behind on the server.
    EXPECT_EQ(rows_of(server()), before);
}

TEST_F(ServerTransfer, ARoleThatMayOnlyReadExportsButImportsNothing)
{
    const QString original = one_payment_file();
    {
        Database owner(server());
        owner.add_transaction(clock::today_text(), Direction::incoming, rsd(4'200));
    }
    // A clerk whose rights were cut to reading while the program was open.
    const std::string clerk = scratch_.add_role(ScratchDatabase::Access::read_write);
    Database shared(QString::fromStdString(clerk));
    {
        auto admin = sql::Connection::connect_postgresql(scratch_.conninfo());
        auto as_clerk = sql::Connection::connect_postgresql(clerk);
        // The role's name is needed for the REVOKE and GRANT, and current_user gives it.
        sql::Statement who(*as_clerk, "SELECT current_user");
        ASSERT_TRUE(who.step());
        const std::string name = who.column(0).string();
        // All table and sequence rights are revoked, then only SELECT is granted back, so the
        // clerk can read but not write.
        admin->exec("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + name +
                    "; REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM " + name +
                    "; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + name);
    }
    const auto before = rows_of(server());

    EXPECT_THROW(DataFileMaintenance(shared).import_from(original), DatabaseError);
    EXPECT_EQ(rows_of(server()), before);
    // No file whose name starts with tillwise-shared is left in the working directory after the
    // refused import.
    EXPECT_TRUE(QDir(folder_.path()).entryList({QStringLiteral("tillwise-shared*")}, QDir::Files).isEmpty());

    const QString exported = path("mine.db");
    DataFileMaintenance(shared).export_to(exported);
    // With read rights alone, the export still writes exactly the server's rows.
    EXPECT_EQ(rows_of(exported), before);
}

TEST_F(ServerTransfer, TheSafetyCopyIsTheSharedDataAsTheImportFoundThem)
{
    const QString original = one_payment_file();
    Database shared(server());
    shared.add_transaction(clock::today_text(), Direction::incoming, rsd(4'200));
    const auto before = rows_of(server());
    // The object is kept so that safety_copy_path and dated_copies can be read after import_from.
    DataFileMaintenance maintenance(shared);
    maintenance.import_from(original);
    // The safety copy sits in the working directory that SetUp set to the temporary folder, under
    // kServerSafetyCopyName.
    ASSERT_EQ(maintenance.safety_copy_path(),
              QDir(folder_.path()).filePath(QLatin1String(DataFileMaintenance::kServerSafetyCopyName)));
    EXPECT_EQ(rows_of(maintenance.safety_copy_path()), before);
    // Exactly one dated copy is made, and it holds the same rows as the safety copy.
    ASSERT_EQ(maintenance.dated_copies().size(), 1);
    EXPECT_EQ(rows_of(maintenance.dated_copies().front()), before);

    // Importing the safety copy puts the shared data back.
    maintenance.import_from(maintenance.safety_copy_path());
    EXPECT_EQ(rows_of(server()), before);
}

} // namespace
