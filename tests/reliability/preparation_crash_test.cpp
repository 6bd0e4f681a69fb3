// The first open of an older program's file counts its kept totals from its
// rows. A writer process is killed at every stretch of that preparation:
// afterwards the file must be sound and either just as the older program
// left it or wholly prepared, and the next open must leave it prepared with
// the same totals as an open that was never killed.
#include "reliability/kill_points.h"
#include "store/database.h"
#include "store/store_sql.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tillwise;
using namespace tillwise::testing;
using namespace tillwise::testing::crash;

namespace {

constexpr int kRows = 3000;
constexpr int kKills = 25;

// Settled and open rows over two months in two currencies, some paid on
// another day than their due day; then the file loses what an older
// program's file never had.
void write_older_file(const QString& path)
{
    { Database create(path); }
    RawFile raw(path);
    raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
             ") INSERT INTO transactions (due_date, direction, amount, currency, status, paid_date) "
             "SELECT date('2026-02-01', '+' || (i % 60) || ' days'), CASE WHEN i % 3 = 0 THEN 'IN' ELSE 'OUT' END, "
             "1 + i * 0.37, CASE WHEN i % 5 = 0 THEN 'EUR' ELSE 'RSD' END, "
             "CASE WHEN i % 4 = 0 THEN 'PLANNED' WHEN i % 3 = 0 THEN 'RECEIVED' ELSE 'PAID' END, "
             "CASE WHEN i % 4 != 0 AND i % 7 = 0 THEN date('2026-02-01', '+' || (i % 50) || ' days') END FROM n");
    std::string drop;
    for (const auto& trigger : store_sql::kDayTotalsTriggers) {
        drop += std::string("DROP TRIGGER ") + trigger.name + "; ";
    }
    for (const auto& table : store_sql::kDayTotalsTables) {
        drop += std::string("DROP TABLE ") + table.name + "; ";
    }
    drop += std::string("DROP TABLE ") + store_sql::kSettledYearsTable + "; ";
    raw.exec(drop);
}

std::vector<std::string> schema(RawFile& raw)
{
    return raw.rows("SELECT type, name FROM sqlite_master ORDER BY type, name");
}

std::vector<std::string> totals(RawFile& raw)
{
    std::vector<std::string> rows = raw.rows("SELECT * FROM day_totals ORDER BY currency, day");
    for (std::string& year : raw.rows("SELECT * FROM settled_years ORDER BY currency, year")) {
        rows.push_back("year " + year);
    }
    return rows;
}

class PreparationCrashSafety : public TempDirTest {};

} // namespace

TEST_F(PreparationCrashSafety, AKilledPreparationLeavesTheOlderFileOrAPreparedOneAndTheNextOpenFinishesIt)
{
    const QString older = path(QStringLiteral("older.db"));
    write_older_file(older);
    std::vector<std::string> older_schema;
    std::string older_rows;
    {
        RawFile raw(older);
        older_schema = schema(raw);
        older_rows = raw.value("SELECT count(*) || ' ' || total(amount) FROM transactions");
    }

    // An open that runs to the end: how many file changes the preparation
    // makes, and the totals it leaves.
    const QString calibrated = path(QStringLiteral("calibrated.db"));
    ASSERT_TRUE(QFile::copy(older, calibrated));
    const CountedRun calibration = changes_at_reports({QStringLiteral("prepare"), calibrated, QStringLiteral("0")}, 1);
    ASSERT_EQ(calibration.changes.size(), 1u);
    const std::int64_t changes = calibration.changes[0];
    ASSERT_GT(changes, 1);
    std::vector<std::string> prepared_schema;
    std::vector<std::string> prepared_totals;
    {
        RawFile raw(calibrated);
        prepared_schema = schema(raw);
        prepared_totals = totals(raw);
    }
    ASSERT_NE(prepared_schema, older_schema);
    ASSERT_FALSE(prepared_totals.empty());

    // Kill points spread over every change of the preparation, first and last included.
    const int kills = static_cast<int>(std::min<std::int64_t>(kKills, changes));
    int left_older = 0;
    int left_prepared = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const std::int64_t before = 1 + (changes - 1) * kill / std::max(1, kills - 1);
        const QString file = path(QStringLiteral("killed.db"));
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
        ASSERT_TRUE(QFile::copy(older, file));
        run_until_killed({QStringLiteral("prepare"), file, QStringLiteral("0")}, before);
        ASSERT_FALSE(HasFailure()) << "kill before change " << before;
        {
            RawFile raw(file); // rolls back what the killed writer left in its journal
            ASSERT_EQ(raw.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << "kill " << before;
            EXPECT_EQ(raw.value("SELECT count(*) || ' ' || total(amount) FROM transactions"), older_rows);
            const std::vector<std::string> left = schema(raw);
            if (left == older_schema) {
                ++left_older;
            } else {
                ASSERT_EQ(left, prepared_schema) << "half prepared after a kill before change " << before;
                EXPECT_EQ(totals(raw), prepared_totals) << "kill " << before;
                ++left_prepared;
            }
        }
        { Database next(file); }
        RawFile raw(file);
        EXPECT_EQ(schema(raw), prepared_schema) << "kill " << before;
        EXPECT_EQ(totals(raw), prepared_totals) << "kill " << before;
    }
    // The kills landed inside the preparation, not all before or after it.
    EXPECT_GT(left_older, 0);
    RecordProperty("left_older", left_older);
    RecordProperty("left_prepared", left_prepared);
}
