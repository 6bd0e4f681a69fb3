// A writer process is killed at random moments while it confirms large bank
// statements and undoes them again. After every kill the file must be sound
// and hold each statement whole or not at all: every line of a standing
// import with the rows it settled, split or added, and every payment of an
// undone one back as it was.
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace tillwise;
using namespace tillwise::testing;

namespace {

constexpr int kOpenPayments = 1500;
constexpr int kStatementLines = 900;

// Open payments whose note keeps the amount they started with.
void seed(const QString& path)
{
    { Database create(path); }
    RawFile raw(path);
    raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(kOpenPayments) +
             ") INSERT INTO transactions (due_date, direction, amount, currency, description, status, note) "
             "SELECT date('2026-03-01', '+' || (i % 20) || ' days'), 'OUT', 1000 + i * 1.25, 'RSD', "
             "'payment ' || i, 'PLANNED', CAST(1000 + i * 1.25 AS TEXT) FROM n");
}

using Note = std::function<void(const std::string& what, long long count)>;

// What must hold of the payments whatever was killed: a sound file, every
// payment in parts adding up to what it started with (its note), and the
// kept totals as the rows give them.
void check_payments(RawFile& raw, const Note& note)
{
    note("integrity", raw.rows("PRAGMA integrity_check") == std::vector<std::string>{"ok"} ? 0 : 1);
    note("parts without their row", raw.number("SELECT count(*) FROM payment_parts WHERE part_id NOT IN "
                                               "(SELECT id FROM transactions)"));
    note("payments whose parts and rest do not add up",
         raw.number("SELECT count(*) FROM transactions t WHERE t.note IS NOT NULL AND "
                    "abs(t.amount + COALESCE((SELECT sum(p.amount) FROM payment_parts pp JOIN transactions p "
                    "ON p.id = pp.part_id WHERE pp.open_id = t.id), 0) - CAST(t.note AS REAL)) > 0.001"));
    note("links whose whole is not the payment's",
         raw.number("SELECT count(*) FROM payment_parts pp JOIN transactions t ON t.id = pp.open_id "
                    "WHERE abs(pp.original_amount - CAST(t.note AS REAL)) > 0.001"));
    note("kept totals that differ from the rows",
         raw.number("SELECT count(*) FROM (SELECT currency, COALESCE(NULLIF(paid_date, ''), due_date) AS day, "
                    "sum(amount) AS outflows FROM transactions WHERE status = 'PAID' GROUP BY 1, 2) r "
                    "FULL JOIN (SELECT * FROM settled_day_totals WHERE inflows != 0 OR outflows != 0) s ON s.currency "
                    "= r.currency AND s.settled_on = r.day "
                    "WHERE r.outflows IS NULL OR s.outflows IS NULL OR abs(r.outflows - s.outflows) > 0.001"));
}

// "ok", or what is half done in the file.
std::string statement_faults(const QString& path)
{
    RawFile raw(path); // rolls back what the killed writer left in its journal
    std::string faults;
    const auto note = [&](const std::string& what, long long count) {
        if (count != 0) {
            faults += what + ": " + std::to_string(count) + "; ";
        }
    };
    check_payments(raw, note);
    note("standing imports missing lines",
         raw.number("SELECT count(*) FROM statement_imports i WHERE undone_at IS NULL AND line_count != "
                    "(SELECT count(*) FROM statement_lines l WHERE l.import_id = i.id)"));
    note("undone imports keeping lines",
         raw.number("SELECT count(*) FROM statement_lines l JOIN statement_imports i ON i.id = l.import_id "
                    "WHERE i.undone_at IS NOT NULL"));
    note("standing imports missing their undo record",
         raw.number("SELECT count(*) FROM statement_imports i WHERE undone_at IS NULL AND "
                    "(SELECT count(*) FROM statement_touched t WHERE t.import_id = i.id) != "
                    "(SELECT count(*) + sum(outcome = 'PARTIAL') FROM statement_lines l WHERE l.import_id = i.id)"));
    note("lines whose row is not settled",
         raw.number("SELECT count(*) FROM statement_lines l LEFT JOIN transactions t ON t.id = l.transaction_id "
                    "WHERE l.outcome != 'SKIPPED' AND (t.id IS NULL OR t.status != 'PAID' OR "
                    "t.paid_date != l.booking_date)"));
    note("settled rows no standing line accounts for",
         raw.number("SELECT count(*) FROM transactions WHERE status = 'PAID' AND id NOT IN "
                    "(SELECT transaction_id FROM statement_lines WHERE transaction_id IS NOT NULL)"));
    return faults.empty() ? std::string("ok") : faults;
}

// "ok", or what a killed partial payment left half done.
std::string part_faults(const QString& path)
{
    RawFile raw(path);
    std::string faults;
    check_payments(raw, [&](const std::string& what, long long count) {
        if (count != 0) {
            faults += what + ": " + std::to_string(count) + "; ";
        }
    });
    return faults.empty() ? std::string("ok") : faults;
}

// How long a fresh writer takes to report `word` `times` times; -1 when it
// never does. Kills then land from its start to a little past that.
qint64 ms_until_reported(const QStringList& arguments, const char* word, int times)
{
    QProcess writer;
    QElapsedTimer took;
    took.start();
    writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), arguments);
    bool stepped = writer.waitForStarted(10000);
    QByteArray said;
    while (stepped && said.count(word) < times) {
        stepped = writer.waitForReadyRead(60000);
        said += writer.readAllStandardOutput();
    }
    const qint64 ms = took.elapsed();
    writer.kill();
    writer.waitForFinished(10000);
    return stepped ? ms : qint64(-1);
}

class StatementCrashSafety : public TempDirTest {};

} // namespace

TEST_F(StatementCrashSafety, AKilledConfirmationOrUndoLeavesTheStatementWholeOrAbsent)
{
    const QString path = this->path(QStringLiteral("statements.db"));
    seed(path);
    ASSERT_EQ(statement_faults(path), "ok");
    const QStringList arguments = {QStringLiteral("statement"), path, QString::number(kStatementLines)};

    // Kills land anywhere from the writer's start to a little past its first
    // finished step, however fast this build runs.
    const qint64 first_step_ms = ms_until_reported(arguments, "confirmed", 1);
    ASSERT_GT(first_step_ms, 0) << "the writer never confirmed a statement";
    const auto kill_window_ms = static_cast<quint32>(first_step_ms * 3 / 2 + 1);
    ASSERT_EQ(statement_faults(path), "ok");

    QRandomGenerator random(20261216);
    int kills = 0, confirmed = 0, undone = 0;
    constexpr int kWantedKills = 40;
    constexpr qint64 kBudgetMs = 90'000;
    QElapsedTimer running;
    running.start();
    while (kills < kWantedKills && running.elapsed() < kBudgetMs) {
        QProcess writer;
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), arguments);
        ASSERT_TRUE(writer.waitForStarted(10000));
        QThread::msleep(random.bounded(kill_window_ms));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ++kills;
        ASSERT_FALSE(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 3)
            << "writer failed on its own: " << writer.readAllStandardError().toStdString();
        const QByteArray said = writer.readAllStandardOutput();
        confirmed += static_cast<int>(said.count("confirmed"));
        undone += static_cast<int>(said.count("undone"));
        ASSERT_EQ(statement_faults(path), "ok") << "after kill " << kills;
    }
    EXPECT_GE(kills, 20) << "too few kills in " << running.elapsed() / 1000 << " s";
    EXPECT_GT(confirmed + undone, 0) << "no step ever finished between kills";

    // The file goes on: the newest import, standing or not, can be dealt with.
    Database db(path);
    const auto imports = db.get_statement_imports();
    if (!imports.empty() && !imports.front().undone_at) {
        EXPECT_TRUE(db.undo_statement_import(imports.front().id).empty());
        EXPECT_EQ(statement_faults(path), "ok");
        RawFile raw(path);
        EXPECT_EQ(raw.number("SELECT count(*) FROM transactions WHERE status = 'PAID'"), 0);
        EXPECT_EQ(raw.number("SELECT count(*) FROM transactions"), kOpenPayments);
    }
    RecordProperty("kills", kills);
    RecordProperty("confirmed", confirmed);
    RecordProperty("undone", undone);
}

TEST_F(StatementCrashSafety, AKilledPartialPaymentLeavesEachPaymentWhole)
{
    const QString path = this->path(QStringLiteral("parts.db"));
    seed(path);
    constexpr int kPayments = 50;
    const QStringList arguments = {QStringLiteral("part"), path, QString::number(kPayments)};

    // Kills land from the writer's start to well past its first parts.
    const qint64 first_parts_ms = ms_until_reported(arguments, "part", 5);
    ASSERT_GT(first_parts_ms, 0) << "the writer never settled a part";
    ASSERT_EQ(part_faults(path), "ok");

    QRandomGenerator random(20261217);
    int parts = 0;
    constexpr int kKills = 30;
    for (int kill = 1; kill <= kKills; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), arguments);
        ASSERT_TRUE(writer.waitForStarted(10000));
        QThread::msleep(random.bounded(static_cast<quint32>(first_parts_ms * 2 + 1)));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ASSERT_FALSE(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 3)
            << "writer failed on its own: " << writer.readAllStandardError().toStdString();
        parts += static_cast<int>(writer.readAllStandardOutput().count("part"));
        ASSERT_EQ(part_faults(path), "ok") << "after kill " << kill;
    }
    EXPECT_GT(parts, 0) << "no part was ever settled between kills";
    // Every part the writer reported is in the file (and perhaps one more it
    // committed just before the kill).
    RawFile raw(path);
    EXPECT_GE(raw.number("SELECT count(*) FROM payment_parts"), parts);
    RecordProperty("parts", parts);
}
