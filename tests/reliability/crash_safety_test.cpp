// A writer process is killed with SIGKILL at random moments while it writes
// through the store. After every kill the data file must be sound, hold every
// write the writer reported as done, and hold no half of any other write.
#include "reliability/write_plan.h"
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

using namespace tillwise;
using namespace tillwise::testing;
using namespace tillwise::testing::crash;

namespace {

// The file as the store sees it, in the terms of the plan.
State read_state(Database& db)
{
    static const QRegularExpression row_pattern(QStringLiteral(R"(^t-(\d+)(-e)?$)"));
    static const QRegularExpression partner_pattern(QStringLiteral(R"(^p-(\d+)$)"));
    State state;
    for (const auto& record : db.get_transactions()) {
        const auto match = row_pattern.match(record.description.value_or(QString()));
        if (!match.hasMatch()) {
            ADD_FAILURE() << "unexpected row " << record.description.value_or(QStringLiteral("<none>")).toStdString();
            continue;
        }
        state.rows[match.captured(1).toInt()] =
            Row{*record.description, QString::fromLatin1(direction_code(record.direction)), record.amount,
                QString::fromLatin1(status_code(record.status)),
                record.paid_date,    record.partner_name, record.due_date};
    }
    for (const auto& partner : db.get_partners()) {
        const auto match = partner_pattern.match(partner.name);
        if (match.hasMatch()) {
            state.partners[match.captured(1).toInt()] = true;
        } else {
            ADD_FAILURE() << "unexpected partner " << partner.name.toStdString();
        }
    }
    state.current_balance = db.get_setting(QStringLiteral("current_balance"), QStringLiteral("<none>"));
    return state;
}

std::string describe(const State& state)
{
    std::string text = "rows:";
    for (const auto& [k, row] : state.rows) {
        text += " " + std::to_string(k) + "=" + row.description.toStdString() + "/" + row.status.toStdString() + "/" +
                std::to_string(row.amount) + "/" + row.partner.value_or(QStringLiteral("-")).toStdString();
    }
    text += " partners:";
    for (const auto& [k, exists] : state.partners) {
        text += " " + std::to_string(k);
    }
    return text + " balance:" + state.current_balance.toStdString();
}

class CrashSafety : public TempDirTest {};

TEST_F(CrashSafety, KilledWriterNeverLeavesAHalfWrittenOrLostOperation)
{
    const QString path = this->path(QStringLiteral("crash.db"));
    { Database create(path); }

    QRandomGenerator random(20261216);
    State expected;       // after the first `done` ops
    int done = 0;         // ops known to be in the file
    int kills = 0;
    int in_flight_found = 0;

    // Aim for 200 kills, and enough of them late enough that the plan runs
    // well past its first clear_all_user_data (a slow machine needs more
    // kills). The run stops at a time budget well inside the test's timeout,
    // even under the sanitizers; the coverage it reached is checked below.
    constexpr int kWantedKills = 200;
    constexpr int kWantedOps = 250;
    constexpr int kMinimumKills = 50;
    constexpr qint64 kBudgetMs = 150'000;
    QElapsedTimer running;
    running.start();
    while ((kills < kWantedKills || done < kWantedOps) && running.elapsed() < kBudgetMs) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), {QStringLiteral("write"), path, QString::number(done)});
        ASSERT_TRUE(writer.waitForStarted(10000));
        // A quarter of the kills land during start-up and schema set-up, the
        // rest while the writes run.
        const bool early = random.bounded(4) == 0;
        if (!early) {
            QElapsedTimer waited;
            waited.start();
            while (!writer.canReadLine() && waited.elapsed() < 20000 && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(50);
            }
        }
        QThread::msleep(random.bounded(early ? 30 : 150));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ++kills;
        ASSERT_NE(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 3, true)
            << "writer failed on its own: " << writer.readAllStandardError().toStdString();

        // Only whole lines count: a line is written after its op returned.
        const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == "ready") {
                continue;
            }
            ASSERT_EQ(lines[i].toInt(), done) << "ops reported out of order";
            apply(expected, done);
            ++done;
        }

        RawFile raw(path);
        ASSERT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << "after kill " << kills;
        ASSERT_TRUE(raw.rows("PRAGMA foreign_key_check").empty()) << "after kill " << kills;

        Database db(path);
        const State actual = read_state(db);
        if (actual == expected) {
            continue;
        }
        // The op in flight at the kill may have committed before it could be
        // reported; then it must be there whole.
        State with_next = expected;
        apply(with_next, done);
        ASSERT_EQ(actual, with_next) << "after kill " << kills << " with " << done << " ops reported\nfile:     "
                                     << describe(actual) << "\nexpected: " << describe(expected)
                                     << "\nor:       " << describe(with_next);
        expected = with_next;
        ++done;
        ++in_flight_found;
    }
    EXPECT_GE(done, kWantedOps) << "the writer never got far enough between kills in "
                                << running.elapsed() / 1000 << " s";
    EXPECT_GE(kills, kMinimumKills) << "too few kills in " << running.elapsed() / 1000 << " s";
    RecordProperty("kills", kills);
    RecordProperty("seconds", static_cast<int>(running.elapsed() / 1000));
    RecordProperty("ops_done", done);
    RecordProperty("committed_before_report", in_flight_found);
}

}  // namespace
