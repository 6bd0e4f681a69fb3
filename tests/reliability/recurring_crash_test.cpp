// A writer process is killed at random moments while it creates the
// occurrences of recurring series. After every kill the file must be sound
// and hold, for each series, exactly the whole occurrences of the runs that
// committed: none twice, no transaction without its occurrence row, and no
// gap a later run would not fill.
#include "reliability/recurring_plan.h"
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

using namespace tillwise;
using namespace tillwise::testing;
using namespace tillwise::testing::crash;

namespace {

// "ok", or what is wrong with the occurrences in the file.
std::string occurrence_faults(const QString& path)
{
    RawFile raw(path);  // rolls back what the killed writer left in its journal
    std::string faults;
    const auto note = [&](const std::string& what, long long count) {
        if (count != 0) {
            faults += what + ": " + std::to_string(count) + "; ";
        }
    };
    note("integrity", raw.rows("PRAGMA integrity_check") == std::vector<std::string>{"ok"} ? 0 : 1);
    note("foreign keys", static_cast<long long>(raw.rows("PRAGMA foreign_key_check").size()));
    note("transactions without their occurrence row",
         raw.number("SELECT count(*) FROM transactions t LEFT JOIN recurring_occurrences o "
                    "ON o.transaction_id = t.id WHERE o.series_id IS NULL"));
    note("occurrence rows without a transaction",
         raw.number("SELECT count(*) FROM recurring_occurrences WHERE transaction_id IS NULL"));
    note("a series owing one day twice",
         raw.number("SELECT count(*) FROM (SELECT description, due_date FROM transactions "
                    "GROUP BY description, due_date HAVING count(*) > 1)"));
    return faults.empty() ? std::string("ok") : faults;
}

// Each series holds exactly its occurrences from the day it was made up to
// where its last committed run stopped (or, with `horizon`, up to there).
void expect_whole_runs(const QString& path, std::optional<QDate> horizon = std::nullopt)
{
    RawFile raw(path);  // rolls back what the killed writer left in its journal
    Database db(path);
    for (const auto& overview : db.get_series()) {
        const SeriesRecord& s = overview.series;
        const std::string name = s.description->toStdString();
        const auto through =
            raw.value("SELECT created_through FROM recurring_series WHERE id = " + std::to_string(s.id));
        const QDate last = horizon ? *horizon : QDate::fromString(QString::fromStdString(through), Qt::ISODate);
        QStringList expected;
        if (last.isValid()) {
            for (const auto& o : recurrence::occurrences_between(
                     s.rule, QDate::fromString(s.active_from, Qt::ISODate), last)) {
                expected << dates::to_text(o.due);
            }
        }
        QStringList actual;
        for (const std::string& due :
             raw.column("SELECT due_date FROM transactions WHERE description = '" + name + "' ORDER BY due_date")) {
            actual << QString::fromStdString(due);
        }
        EXPECT_EQ(actual, expected) << name;
    }
}

class RecurringCrashSafety : public TempDirTest {};

} // namespace

TEST_F(RecurringCrashSafety, KilledCreationNeverLeavesADuplicateOrHalfAnOccurrence)
{
    const QString path = this->path(QStringLiteral("recurring.db"));
    { Database create(path); }
    QRandomGenerator random(20261217);
    int day = 0;  // the first day the next writer runs at
    int kills = 0;
    int runs_done = 0;
    constexpr int kWantedKills = 60;
    constexpr qint64 kBudgetMs = 90'000;
    // Kills land anywhere from the writer's start to a little past its first
    // finished run, however fast this build runs: a sanitizer build takes
    // many times longer to get there than an optimised one.
    const qint64 first_run_ms = [&] {
        QProcess writer;
        QElapsedTimer took;
        took.start();
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), {QStringLiteral("occur"), path, QString::number(day)});
        const bool reported = writer.waitForStarted(10000) && writer.waitForReadyRead(60000);
        const qint64 ms = took.elapsed();
        writer.kill();
        writer.waitForFinished(10000);
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            bool number = false;
            const int reported_day = line.toInt(&number);
            if (number) {
                day = reported_day + 7;
            }
        }
        return reported ? ms : qint64(-1);
    }();
    ASSERT_GT(first_run_ms, 0) << "the writer never finished a run";
    const auto kill_window_ms = static_cast<quint32>(first_run_ms * 3 / 2 + 1);
    // The calibration run's series and occurrences stay; the loop goes on from them.
    expect_whole_runs(path);
    QElapsedTimer running;
    running.start();
    while (kills < kWantedKills && running.elapsed() < kBudgetMs) {
        QProcess writer;
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), {QStringLiteral("occur"), path, QString::number(day)});
        ASSERT_TRUE(writer.waitForStarted(10000));
        QThread::msleep(random.bounded(kill_window_ms));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        ++kills;
        ASSERT_FALSE(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 3)
            << "writer failed on its own: " << writer.readAllStandardError().toStdString();
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            bool number = false;
            const int reported = line.toInt(&number);
            if (number) {
                day = reported + 7;
                ++runs_done;
            }
        }
        ASSERT_EQ(occurrence_faults(path), "ok") << "after kill " << kills;
        expect_whole_runs(path);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GE(kills, 20) << "too few kills in " << running.elapsed() / 1000 << " s";
    EXPECT_GT(runs_done, 0) << "no run ever finished between kills";

    // A run after the last kill completes every series up to the horizon.
    clock::FixedClock today(recurrence_base_day().addDays(day));
    Database db(path);
    db.create_due_occurrences();
    EXPECT_EQ(db.create_due_occurrences(), 0);
    EXPECT_EQ(occurrence_faults(path), "ok");
    expect_whole_runs(path, Database::occurrence_horizon(clock::today(), 3));
    RecordProperty("kills", kills);
    RecordProperty("runs_done", runs_done);
}
