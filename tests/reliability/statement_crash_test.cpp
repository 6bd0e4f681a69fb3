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
    note("integrity", raw.rows("PRAGMA integrity_check") == std::vector<std::string>{"ok"} ? 0 : 1);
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
    note("parts without their row", raw.number("SELECT count(*) FROM payment_parts WHERE part_id NOT IN "
                                               "(SELECT id FROM transactions)"));
    note("payments whose parts and rest do not add up",
         raw.number("SELECT count(*) FROM transactions t WHERE t.note IS NOT NULL AND "
                    "abs(t.amount + COALESCE((SELECT sum(p.amount) FROM payment_parts pp JOIN transactions p "
                    "ON p.id = pp.part_id WHERE pp.open_id = t.id), 0) - CAST(t.note AS REAL)) > 0.001"));
    note("kept totals that differ from the rows",
         raw.number("SELECT count(*) FROM (SELECT currency, COALESCE(NULLIF(paid_date, ''), due_date) AS day, "
                    "sum(CAST(round(amount * 100) AS INTEGER)) AS outflows FROM transactions WHERE status = 'PAID' "
                    "GROUP BY 1, 2) r FULL JOIN (SELECT * FROM day_totals WHERE settled_rows != 0) s "
                    "ON s.currency = r.currency AND s.day = r.day "
                    "WHERE r.outflows IS NULL OR s.settled_out IS NULL OR r.outflows != s.settled_out"));
    return faults.empty() ? std::string("ok") : faults;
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
    const qint64 first_step_ms = [&] {
        QProcess writer;
        QElapsedTimer took;
        took.start();
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), arguments);
        bool stepped = writer.waitForStarted(10000);
        while (stepped && !writer.readAllStandardOutput().contains("confirmed")) {
            stepped = writer.waitForReadyRead(60000);
        }
        const qint64 ms = took.elapsed();
        writer.kill();
        writer.waitForFinished(10000);
        return stepped ? ms : qint64(-1);
    }();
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
