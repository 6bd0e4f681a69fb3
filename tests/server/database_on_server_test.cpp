// The store on a shared database: the same operations as on a file, on a
// scratch server, and two programs sharing it.
#include "support/core/scratch_postgres.h"

#include "store/data_file.h"
#include "store/database.h"
#include "store/errors.h"
#include "store/server_schema.h"
#include "store/sql.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>
#include <vector>

using namespace tillwise;
using tillwise::testing::ScratchDatabase;

namespace {

// The scratch server's connection string, used as a Database target.
QString target(const ScratchDatabase& scratch)
{
    return QString::fromStdString(scratch.conninfo());
}

// Money in cents of RSD: rsd(10) is 0.10 RSD.
Money rsd(std::int64_t cents)
{
    return Money::from_cents(cents, QStringLiteral("RSD"));
}

} // namespace

TEST(DatabaseOnServer, ANewDatabaseGetsTheTablesAndTheDefaultsOnce)
{
    ScratchDatabase scratch;
    ASSERT_TRUE(Database::is_server_target(target(scratch)));
    // The first Database on an empty server creates the tables and the defaults.
    Database first(target(scratch));
    EXPECT_TRUE(first.on_server());
    first.set_setting(QStringLiteral("language"), QStringLiteral("de"));
    // The second Database sees the first one's setting. Eight categories show that its start did
    // not add a second set of defaults.
    Database second(target(scratch));
    EXPECT_EQ(second.get_setting(QStringLiteral("language")), QStringLiteral("de"));
    EXPECT_EQ(second.get_setting(QStringLiteral("default_currency")), QStringLiteral("RSD"));
    EXPECT_EQ(second.get_categories().size(), 8u);
    EXPECT_EQ(second.get_soon_days(), 3);
}

TEST(DatabaseOnServer, TellsServerTargetsFromFiles)
{
    struct Case {
        const char* target;
        bool server;
    };
    // Connection URLs and key=value strings count as servers. The file cases show that an '=' in a
    // file name or path is not enough, and that an empty target is a file.
    const Case cases[] = {
        {"postgresql://anna@db.example/firm", true},
        {"postgres://db/firm", true},
        {"host=db.example dbname=firm user=anna", true},
        {"dbname=firm", true},
        {"service=firm", true},
        {"tillwise.db", false},
        {"a=b.db", false},
        {"/home/anna/host=x.db", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // On failure the message names the target.
        EXPECT_EQ(Database::is_server_target(QString::fromUtf8(c.target)), c.server) << c.target;
    }
}

TEST(DatabaseOnServer, PaymentsAndTheirSumsAreExactToTheCent)
{
    ScratchDatabase scratch;
    Database db(target(scratch));
    const QString today = clock::today_text();
    const auto partner = db.add_partner(QStringLiteral("Elektro d.o.o."));
    // The description mixes Latin, Serbian and Chinese characters to check that text comes back
    // unchanged.
    const auto in = db.add_transaction(today, Direction::incoming, rsd(10), QStringLiteral("RSD"), std::nullopt,
                                       std::nullopt, QStringLiteral("Račun 7 · 电费"));
    db.add_transaction(today, Direction::incoming, rsd(20));
    // The amount is 1234567890123 cents, or 12,345,678,901.23 RSD, to check that large amounts
    // stay exact to the cent.
    const auto out = db.add_transaction(dates::today_plus(2), Direction::outgoing, rsd(12'345'678'901'23), QStringLiteral("RSD"),
                                        partner);

    const auto rows = db.get_transactions();
    ASSERT_EQ(rows.size(), 3u);
    const auto stored = db.get_transaction_by_id(in);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->amount, rsd(10));
    EXPECT_EQ(stored->description, QStringLiteral("Račun 7 · 电费"));
    EXPECT_EQ(stored->due_date, today);
    EXPECT_EQ(stored->status, Status::planned);
    EXPECT_EQ(db.get_transaction_by_id(out)->partner_name, QStringLiteral("Elektro d.o.o."));

    db.update_transaction_status(in, Status::received, today);
    EXPECT_EQ(db.get_transaction_by_id(in)->status, Status::received);
    // Only the received 0.10 is realized; the planned 0.20 and the outgoing row are not.
    EXPECT_EQ(db.get_realized_balance(), rsd(10));
    const auto period = db.get_projection_for_due_range(today, dates::today_plus(2));
    // The due-range projection counts settled and open rows alike: 10 + 20 cents = 30.
    EXPECT_EQ(period.inflows, rsd(30));
    EXPECT_EQ(period.outflows, rsd(12'345'678'901'23));
}

TEST(DatabaseOnServer, TwoProgramsSeeEachOthersWrites)
{
    ScratchDatabase scratch;
    Database anna(target(scratch));
    Database boris(target(scratch));
    // Each Database has its own connections, so the row crosses between them only through the
    // server.
    const auto id = anna.add_transaction(clock::today_text(), Direction::outgoing, rsd(5'00));
    boris.update_transaction_status(id, Status::paid, clock::today_text());
    EXPECT_EQ(anna.get_transaction_by_id(id)->status, Status::paid);
    // The paid outgoing 5.00 gives a realized balance of -5.00.
    EXPECT_EQ(anna.get_realized_balance(), rsd(-5'00));
}

TEST(DatabaseOnServer, StartUpWorkRunsOnceWhenTwoProgramsStartAtOnce)
{
    ScratchDatabase scratch;
    Database anna(target(scratch));
    Database boris(target(scratch));
    // A daily series that has created nothing yet: ten days are overdue.
    {
        // The series is inserted with raw SQL, so neither Database has seen it before catch-up.
        auto raw = sql::Connection::connect_postgresql(scratch.conninfo());
        sql::Statement insert(*raw, "INSERT INTO recurring_series (direction, amount, currency, repeat_unit, "
                                    "repeat_every, start_date, active_from) VALUES ('OUT', 1.50, 'RSD', 'DAY', 1, ?, ?)");
        const QByteArray start = dates::to_text(clock::today().addDays(-10)).toUtf8();
        insert.bind(1, start.toStdString());
        insert.bind(2, start.toStdString());
        insert.exec();
    }
    // Both catch-ups start before either finishes, so their work overlaps on the server.
    anna.start_catch_up();
    boris.start_catch_up();
    const int created = anna.finish_catch_up() + boris.finish_catch_up();
    const auto rows = anna.get_transactions();
    EXPECT_GT(created, 10);
    // If both programs had made the same occurrence, the reported count would still match the
    // rows, but there would be more rows than days. Together the two checks tie the count to rows
    // that exist once each.
    EXPECT_EQ(created, static_cast<int>(rows.size()));
    int overdue = 0;
    for (const auto& row : rows) {
        overdue += row.status == Status::overdue ? 1 : 0;
    }
    // Days -10 to -1 give ten overdue rows; today's row and any rows made for later days are not
    // overdue.
    EXPECT_EQ(overdue, 10);
}

TEST(DatabaseOnServer, ARoleThatMayOnlyReadSeesEverythingAndEveryWriteSaysSo)
{
    ScratchDatabase scratch;
    Database owner(target(scratch));
    const auto id = owner.add_transaction(clock::today_text(), Direction::outgoing, rsd(7'00));
    // add_role returns a connection string for a role that may only read.
    Database reader(QString::fromStdString(scratch.add_role(ScratchDatabase::Access::read_only)));
    EXPECT_TRUE(reader.read_only());
    EXPECT_FALSE(owner.read_only());
    ASSERT_EQ(reader.get_transactions().size(), 1u);
    EXPECT_EQ(reader.get_projection_for_due_range(clock::today_text(), clock::today_text()).outflows, rsd(7'00));

    const std::function<void()> writes[] = {
        [&] { reader.add_transaction(clock::today_text(), Direction::incoming, rsd(1)); },
        [&] { reader.update_transaction_status(id, Status::paid, clock::today_text()); },
        [&] { reader.delete_transaction(id); },
        [&] { reader.add_partner(QStringLiteral("Nova")); },
        [&] { reader.set_setting(QStringLiteral("language"), QStringLiteral("en")); },
    };
    for (const auto& write : writes) {
        // Each write has to throw OperationalError marked as a read-only refusal. A write that
        // returns is a failure, and any other exception fails the test.
        try {
            write();
            ADD_FAILURE() << "a reader wrote";
        } catch (const OperationalError& error) {
            EXPECT_TRUE(error.is_read_only_server()) << error.what();
        }
    }
    reader.start_catch_up();
    // Catch-up on a read-only connection creates nothing.
    EXPECT_EQ(reader.finish_catch_up(), 0);
    const auto row = owner.get_transaction_by_id(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, Status::planned);
    EXPECT_TRUE(owner.get_partners().empty());
    // Nothing the reader tried changed the data; the language is still the default "sr".
    EXPECT_EQ(owner.get_setting(QStringLiteral("language")), QStringLiteral("sr"));
}

TEST(DatabaseOnServer, AChangeOfOneProgramRefreshesTheOtherOnce)
{
    ScratchDatabase scratch;
    Database anna(target(scratch));
    Database boris(target(scratch));
    // Records each changed signal Boris's data file emits.
    QSignalSpy boris_heard(&boris.data_file(), &DataFile::changed);
    const int anna_before = anna.data_file().changes_announced();

    // One action of Anna's, several commits: Boris's screens refresh once.
    {
        // A Batch groups its commits into one announcement that is sent when it leaves scope.
        DataFile::Batch action(anna.data_file());
        const auto id = anna.add_transaction(clock::today_text(), Direction::outgoing, rsd(3'00));
        anna.update_transaction_status(id, Status::paid, clock::today_text());
    }
    // Waits up to ten seconds for Boris's notice to arrive from the server.
    ASSERT_TRUE(boris_heard.wait(10000));
    // A second action; had the first been heard twice, this would be the third.
    anna.add_partner(QStringLiteral("Drugi"));
    ASSERT_TRUE(boris_heard.wait(10000));
    EXPECT_EQ(boris_heard.count(), 2);
    EXPECT_EQ(boris.get_transactions().size(), 1u);
    // Anna's own screens heard her actions from her own store, once each.
    EXPECT_EQ(anna.data_file().changes_announced() - anna_before, 2);
}

namespace {

// The same rows written to a file and to a server, through the store.
void write_sample(Database& db)
{
    // Days are relative to today, so the same rows land in the same windows on every run.
    const QDate today = clock::today();
    const auto rent = db.add_partner(QStringLiteral("Kirija Stan"));
    const auto shop = db.add_partner(QStringLiteral("Prodavnica Šumadija"));
    struct Row {
        int day;
        Direction direction;
        std::int64_t cents;
        const char* currency;
        std::optional<std::int64_t> partner;
        const char* description;
        std::optional<Status> settle;
    };
    // Covers settled and open rows, both currencies, a partnerless row, a missing description, a
    // backslash, mixed case and a 2.5 billion RSD amount. The 0.10 and 0.20 rows test that sums
    // are exact: they must add to 30 cents.
    const Row rows[] = {
        {-40, Direction::outgoing, 45'000'00, "RSD", rent, "kirija novembar", Status::paid},
        {-12, Direction::incoming, 120'000'50, "RSD", std::nullopt, "Plata", Status::received},
        {-3, Direction::outgoing, 12'99, "RSD", shop, "KIRIJA garaža", std::nullopt},
        {0, Direction::outgoing, 2'500'000'000'00, "RSD", std::nullopt, "Oprema C:\\temp", std::nullopt},
        {2, Direction::incoming, 10, "RSD", std::nullopt, "0.1", std::nullopt},
        {2, Direction::incoming, 20, "RSD", std::nullopt, "0.2", std::nullopt},
        {5, Direction::outgoing, 300'00, "EUR", shop, "Šibenik", std::nullopt},
        {9, Direction::incoming, 99'00, "EUR", std::nullopt, nullptr, Status::received},
        {31, Direction::outgoing, 7'77, "RSD", rent, "kirija decembar", std::nullopt},
    };
    for (const Row& row : rows) {
        const QString due = dates::to_text(today.addDays(row.day));
        const auto id = db.add_transaction(
            due, row.direction, Money::from_cents(row.cents, QString::fromLatin1(row.currency)),
            QString::fromLatin1(row.currency), row.partner, std::nullopt,
            row.description != nullptr ? std::optional(QString::fromUtf8(row.description)) : std::nullopt);
        // A settled row gets its due date as its paid date.
        if (row.settle) {
            db.update_transaction_status(id, *row.settle, due);
        }
    }
}

// One line per row: due date, cents, currency, description or "-", and partner name or nothing.
// Lines are joined by '|', so a mismatch shows as a text difference.
QString lines_of(const std::vector<TransactionLine>& lines)
{
    QStringList text;
    for (const auto& line : lines) {
        text << QStringLiteral("%1 %2 %3 %4 %5").arg(line.due_date).arg(line.amount.cents()).arg(line.currency)
                    .arg(line.description.value_or(QStringLiteral("-"))).arg(line.partner_name.value_or(QString()));
    }
    return text.join(QLatin1Char('|'));
}

// Collects every figure the screens ask for into one string, so file and server can be compared in
// one check. The window of ±60 days holds all sample days, -40 to 31.
QString figures_of(Database& db)
{
    const QString today = clock::today_text();
    const QString from = dates::to_text(clock::today().addDays(-60));
    const QString to = dates::to_text(clock::today().addDays(60));
    QStringList text;
    text << QString::number(db.get_realized_balance().cents())
         << QString::number(db.get_realized_balance(from).cents())
         << QString::number(db.get_net_realized_for_due_range(from, to).cents());
    const auto projection = db.get_projection_for_due_range(from, to);
    text << QString::number(projection.inflows.cents()) << QString::number(projection.outflows.cents())
         << QString::number(projection.projection.cents());
    const auto open = db.get_projection(30);
    text << QString::number(open.inflows.cents()) << QString::number(open.outflows.cents());
    for (const auto& flow : db.get_daily_flows(from, to, QStringLiteral("RSD"))) {
        text << flow.date + QLatin1Char(':') + QString::number(flow.incoming.cents()) + QLatin1Char('/') +
                    QString::number(flow.outgoing.cents());
    }
    for (const auto& other : db.get_other_currency_figures(QStringLiteral("RSD"), today, from, to)) {
        text << QStringLiteral("%1 %2/%3 %4/%5 %6/%7 %8")
                    .arg(other.currency)
                    .arg(other.realized.cents())
                    .arg(other.realized_rows)
                    .arg(other.net.cents())
                    .arg(other.net_rows)
                    .arg(other.projected.cents())
                    .arg(other.projected_rows)
                    .arg(other.open_rows);
    }
    for (const auto& urgent : db.get_urgent_transactions(-1)) {
        text << QStringLiteral("urgent ") + urgent.due_date + QLatin1Char(' ') + QString::number(urgent.amount.cents());
    }
    return text.join(QLatin1Char(' '));
}

} // namespace

// Every screen's questions answer on a server as they do on the file.
TEST(DatabaseOnServer, TheScreensQuestionsAnswerAsOnTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ScratchDatabase scratch;
    Database file(folder.filePath(QStringLiteral("tillwise.db")));
    Database server(target(scratch));
    write_sample(file);
    write_sample(server);

    EXPECT_EQ(figures_of(server).toStdString(), figures_of(file).toStdString());
    const QString month_from = dates::to_text(clock::today().addDays(-5));
    const QString month_to = dates::to_text(clock::today().addDays(25));
    // filters[0] stays empty and lists every row.
    TransactionFilter filters[8];
    filters[1].date_from = month_from;
    filters[1].date_to = month_to;
    filters[2].search = QStringLiteral("kirija");
    filters[3].search = QStringLiteral("C:\\temp");
    filters[4].search = QStringLiteral("%ija%");
    filters[5].status = Status::planned;
    filters[5].direction = Direction::outgoing;
    filters[6].status_not = Status::paid;
    filters[6].date_from = month_from;
    // The file's partner id is used on both stores, so this case compares like with like only
    // where both fresh stores gave that partner the same id.
    filters[7].partner_id = file.get_partners().front().id;
    for (const TransactionFilter& filter : filters) {
        const QString expected = lines_of(file.get_transaction_lines(filter));
        EXPECT_EQ(lines_of(server.get_transaction_lines(filter)).toStdString(), expected.toStdString())
            << filter.search.value_or(QString()).toStdString();
        EXPECT_EQ(server.get_transactions(filter).size(), file.get_transactions(filter).size());
    }
}

namespace {

// Every cell as text, cells joined by spaces and rows by '|', so two queries can be compared as
// strings.
QString rows_text(sql::Connection& connection, const std::string& query)
{
    sql::Statement statement(connection, query);
    QStringList rows;
    while (statement.step()) {
        QStringList cells;
        for (int i = 0; i < statement.column_count(); ++i) {
            cells << QString::fromUtf8(statement.column(i).text());
        }
        rows << cells.join(QLatin1Char(' '));
    }
    return rows.join(QLatin1Char('|'));
}

// The server's kept totals, and the same counted from the rows.
std::pair<QString, QString> totals_and_rows(sql::Connection& connection)
{
    // Rows where both kept values are zero are dropped. A day whose settled rows were all reopened
    // or deleted then matches its absence from the counted side. A day with one paid 5.00 and one
    // received 5.00 still shows as "0 2".
    return {rows_text(connection, "SELECT currency, day, settled_cents, settled_rows FROM settled_days "
                                  "WHERE settled_cents <> 0 OR settled_rows <> 0 ORDER BY 1, 2"),
            rows_text(connection, "SELECT currency, COALESCE(paid_date, due_date), SUM(CASE WHEN direction = 'IN' "
                                  "THEN CAST(round(amount * 100) AS BIGINT) ELSE -CAST(round(amount * 100) AS BIGINT) "
                                  "END), COUNT(*) FROM transactions WHERE currency IS NOT NULL AND "
                                  "((direction = 'IN' AND status = 'RECEIVED') OR (direction = 'OUT' AND status = "
                                  "'PAID')) GROUP BY 1, 2 ORDER BY 1, 2")};
}

} // namespace

// The server's totals change by each written row's own amount, whoever
// writes it and however: they always equal the rows, to the cent.
TEST(DatabaseOnServer, KeptTotalsEqualTheRowsAfterEveryStepOfSeededRandomWrites)
{
    ScratchDatabase scratch;
    Database db(target(scratch));
    auto raw = sql::Connection::connect_postgresql(scratch.conninfo());
    // A fixed seed makes the sequence of steps repeat on every run.
    std::mt19937 random(20261218);
    std::vector<std::int64_t> ids;
    // ids keeps deleted rows too, so a pick can hit a row that no longer exists.
    const auto any_id = [&] { return ids[random() % ids.size()]; };
    const QDate today = clock::today();
    for (int step = 0; step < 160; ++step) {
        // The first five steps always add rows, so the other kinds have rows to pick from.
        const int kind = ids.size() < 5 ? 0 : static_cast<int>(random() % 8);
        const QString day = dates::to_text(today.addDays(static_cast<int>(random() % 40) - 20));
        const QString currency = random() % 3 == 0 ? QStringLiteral("EUR") : QStringLiteral("RSD");
        try {
            switch (kind) {
            case 0:
                ids.push_back(db.add_transaction(day, random() % 2 ? Direction::incoming : Direction::outgoing,
                                                 Money::from_cents(static_cast<std::int64_t>(random() % 1'000'000),
                                                                   currency),
                                                 currency));
                break;
            case 1:
            case 2: {
                // Status changes get two of the eight kinds.
                const Status to[] = {Status::paid, Status::received, Status::planned};
                db.update_transaction_status(any_id(), to[random() % 3], day);
                break;
            }
            case 3:
                db.delete_transaction(any_id());
                break;
            case 4: {
                const auto row = db.get_transaction_by_id(any_id());
                if (row) {
                    // Moves the row to another day and amount while keeping its other fields.
                    db.update_transaction(row->id, day, row->direction,
                                          Money::from_cents(static_cast<std::int64_t>(random() % 50'000)), row->partner_id,
                                          row->category_id, row->description, row->note);
                }
                break;
            }
            case 5: {
                // Steps 5 to 7 write with raw SQL, bypassing the store, so the totals have to
                // follow the rows on the server itself.
                sql::Statement move(*raw, "UPDATE transactions SET currency = ?, paid_date = NULL WHERE id % 5 = ?");
                move.bind(1, currency.toStdString());
                move.bind(2, static_cast<long long>(random() % 5));
                move.exec();
                break;
            }
            case 6: {
                sql::Statement settle(*raw, "UPDATE transactions SET status = CASE WHEN direction = 'IN' THEN "
                                            "'RECEIVED' ELSE 'PAID' END, paid_date = ? WHERE id % 3 = ?");
                settle.bind(1, day.toStdString());
                settle.bind(2, static_cast<long long>(random() % 3));
                settle.exec();
                break;
            }
            default: {
                sql::Statement drop(*raw, "DELETE FROM transactions WHERE id % 13 = ?");
                drop.bind(1, static_cast<long long>(random() % 13));
                drop.exec();
                break;
            }
            }
        } catch (const NotFoundError&) {
            // A row an earlier step deleted.
        }
        // Compared after every step, so a drift shows at the step that caused it.
        const auto [totals, rows] = totals_and_rows(*raw);
        ASSERT_EQ(totals.toStdString(), rows.toStdString()) << "after step " << step << " (" << kind << ")";
    }
    db.clear_all_user_data();
    // After everything is cleared, no nonzero kept totals remain.
    EXPECT_EQ(totals_and_rows(*raw).first, QString());
}

// A server set up by the previous version, without kept totals, has them
// counted once from its rows at the next start.
TEST(DatabaseOnServer, AServerWithoutKeptTotalsHasThemCountedOnce)
{
    ScratchDatabase scratch;
    {
        Database db(target(scratch));
        write_sample(db);
    }
    auto raw = sql::Connection::connect_postgresql(scratch.conninfo());
    // Turns the server back into one without kept totals: the trigger and table are gone and the
    // schema says version 1.
    raw->exec("DROP TRIGGER settled_days_keep ON transactions; DROP TABLE settled_days; "
              "UPDATE tillwise_schema SET version = 1");
    Database again(target(scratch));
    const auto [totals, rows] = totals_and_rows(*raw);
    // There are settled rows, so the comparison below is not two empty strings.
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(totals.toStdString(), rows.toStdString());
    // The reopen also raised the schema to the current version.
    EXPECT_EQ(server_schema_version(*raw), kServerSchemaVersion);
}
