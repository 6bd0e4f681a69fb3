// A writer process is killed at random moments while it confirms large bank
// statements and undoes them again. After every kill the file must be sound
// and hold each statement whole or not at all: every line of a standing
// import with the rows it settled, split or added, and every payment of an
// undone one back as it was.
#include "reliability/kill_points.h"
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using namespace tillwise;
using namespace tillwise::testing;
using namespace tillwise::testing::crash;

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
                    "sum(CAST(round(amount * 100) AS INTEGER)) AS outflows FROM transactions WHERE status = 'PAID' "
                    "GROUP BY 1, 2) r FULL JOIN (SELECT * FROM day_totals WHERE settled_rows != 0) s "
                    "ON s.currency = r.currency AND s.day = r.day "
                    "WHERE r.outflows IS NULL OR s.settled_out IS NULL OR r.outflows != s.settled_out"));
    note("kept years that differ from the kept days",
         raw.number("SELECT count(*) FROM (SELECT currency, substr(day, 1, 4) AS year, sum(settled_out) AS outflows "
                    "FROM day_totals GROUP BY 1, 2 HAVING outflows != 0) d FULL JOIN "
                    "(SELECT * FROM settled_years WHERE settled_out != 0) y ON y.currency = d.currency AND y.year = d.year "
                    "WHERE d.outflows IS NULL OR y.settled_out IS NULL OR d.outflows != y.settled_out"));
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

class StatementCrashSafety : public TempDirTest {};

} // namespace

TEST_F(StatementCrashSafety, AKilledConfirmationOrUndoLeavesTheStatementWholeOrAbsent)
{
    const QString path = this->path(QStringLiteral("statements.db"));
    seed(path);
    ASSERT_EQ(statement_faults(path), "ok");
    const QStringList arguments = {QStringLiteral("statement"), path, QString::number(kStatementLines)};

    // Kills land before any change the writer makes to the files, from its
    // start to half a step past its first finished one.
    const auto changes = changes_at_reports(arguments, 2).changes;  // "ready", then the first "confirmed"
    ASSERT_EQ(changes.size(), 2u) << "the writer never confirmed a statement";
    const auto last_kill_point = static_cast<quint32>(changes[1] * 3 / 2 + 1);
    ASSERT_EQ(statement_faults(path), "ok");

    QRandomGenerator random(20261216);
    int confirmed = 0, undone = 0;
    constexpr int kKills = 40;
    for (int kill = 1; kill <= kKills; ++kill) {
        const QByteArray said = run_until_killed(arguments, 1 + random.bounded(last_kill_point));
        ASSERT_FALSE(HasFailure()) << "at kill " << kill;
        confirmed += static_cast<int>(said.count("confirmed"));
        undone += static_cast<int>(said.count("undone"));
        ASSERT_EQ(statement_faults(path), "ok") << "after kill " << kill;
    }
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
    RecordProperty("confirmed", confirmed);
    RecordProperty("undone", undone);
}

TEST_F(StatementCrashSafety, AKilledPartialPaymentLeavesEachPaymentWhole)
{
    const QString path = this->path(QStringLiteral("parts.db"));
    seed(path);
    constexpr int kPayments = 50;
    const QStringList arguments = {QStringLiteral("part"), path, QString::number(kPayments)};

    // Kills land before any change the writer makes to the files, from its
    // start to well past its first parts.
    const auto changes = changes_at_reports(arguments, 6).changes;  // "ready", then five parts
    ASSERT_EQ(changes.size(), 6u) << "the writer never settled a part";
    const auto last_kill_point = static_cast<quint32>(changes[5] * 2 + 1);
    ASSERT_EQ(part_faults(path), "ok");
    const long long calibration_parts = RawFile(path).number("SELECT count(*) FROM payment_parts");

    QRandomGenerator random(20261217);
    int parts = 0;
    constexpr int kKills = 30;
    for (int kill = 1; kill <= kKills; ++kill) {
        const QByteArray said = run_until_killed(arguments, 1 + random.bounded(last_kill_point));
        ASSERT_FALSE(HasFailure()) << "at kill " << kill;
        parts += static_cast<int>(said.count("part"));
        ASSERT_EQ(part_faults(path), "ok") << "after kill " << kill;
    }
    EXPECT_GT(parts, 0) << "no part was ever settled between kills";
    // Every part the writer reported is in the file (and perhaps one more it
    // committed just before the kill).
    RawFile raw(path);
    EXPECT_GE(raw.number("SELECT count(*) FROM payment_parts"), calibration_parts + parts);
    RecordProperty("parts", parts);
}
