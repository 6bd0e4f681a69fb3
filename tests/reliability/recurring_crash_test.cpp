// A writer process is killed at random moments while it creates the
// occurrences of recurring series. After every kill the file must be sound
// and hold, for each series, exactly the whole occurrences of the runs that
// committed: none twice, no transaction without its occurrence row, and no
// gap a later run would not fill.
#include "reliability/recurring_plan.h"
#include "reliability/kill_points.h"
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/dates.h"

#include <QRandomGenerator>
#include <QStringList>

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

// Each series holds exactly the entry typed when it was made and its
// occurrences from that day up to where its last committed run stopped (or,
// with `horizon`, up to there).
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
        // The entry typed when the series was made exists whatever its date;
        // the runs compute the rest from the day the series was made.
        const QDate made = QDate::fromString(s.active_from, Qt::ISODate);
        const auto typed = recurrence::occurrence_at(s.rule, recurrence::nominal_date(s.rule, 0));
        if (typed && typed->due < made) {
            expected << dates::to_text(typed->due);
        }
        if (last.isValid()) {
            for (const auto& o : recurrence::occurrences_between(s.rule, made, last)) {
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
    int runs_done = 0;
    const auto occur = [&] { return QStringList{QStringLiteral("occur"), path, QString::number(day)}; };
    const auto take_days = [&](const QByteArray& said) {
        for (const QByteArray& line : said.split('\n')) {
            bool number = false;
            const int reported = line.toInt(&number);
            if (number) {
                day = reported + 7;
                ++runs_done;
            }
        }
    };
    // Kills land before any change the writer makes to the files, from its
    // start to half a run past its first finished one. The calibration run's
    // series and occurrences stay; the loop goes on from them.
    const CountedRun calibration = changes_at_reports(occur(), 2);  // "ready", then the first day
    ASSERT_EQ(calibration.changes.size(), 2u) << "the writer never finished a run";
    const auto last_kill_point = static_cast<quint32>(calibration.changes[1] * 3 / 2 + 1);
    take_days(calibration.said);
    runs_done = 0;  // counts the runs finished between kills
    expect_whole_runs(path);
    constexpr int kKills = 60;
    for (int kill = 1; kill <= kKills; ++kill) {
        take_days(run_until_killed(occur(), 1 + random.bounded(last_kill_point)));
        ASSERT_FALSE(HasFailure()) << "at kill " << kill;
        ASSERT_EQ(occurrence_faults(path), "ok") << "after kill " << kill;
        expect_whole_runs(path);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(runs_done, 0) << "no run ever finished between kills";

    // A run after the last kill completes every series up to the horizon.
    clock::FixedClock today(recurrence_base_day().addDays(day));
    Database db(path);
    db.create_due_occurrences();
    EXPECT_EQ(db.create_due_occurrences(), 0);
    EXPECT_EQ(occurrence_faults(path), "ok");
    expect_whole_runs(path, Database::occurrence_horizon(clock::today(), 3));
    RecordProperty("runs_done", runs_done);
}
