// A writer process is killed with SIGKILL at random moments while it writes
// through the store. After every kill the data file must be sound, hold every
// write the writer reported as done, and hold no half of any other write.
#include "reliability/kill_points.h"
#include "reliability/write_plan.h"
#include "store/database.h"
#include "store/data_file_maintenance.h"
#include "support/raw_sqlite.h"
#include "support/sqlite_integrity.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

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
            Row{*record.description, QString::fromLatin1(direction_code(record.direction)), record.amount.to_real(),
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

    // Kills land before any change the writer makes to the files, from its
    // start to three operations past its set-up, measured once on a scratch
    // file. Some operations (clearing everything) make many more changes than
    // the first ones: the window doubles after a run that finished nothing
    // and goes back once one did. The run goes on until the plan is well past
    // its first clear_all_user_data; the number of kills bounds it.
    const QString scratch = this->path(QStringLiteral("calibrate.db"));
    { Database create(scratch); }
    const auto changes = changes_at_reports({QStringLiteral("write"), scratch, QStringLiteral("0")}, 4).changes;
    ASSERT_EQ(changes.size(), 4u);  // "ready", then three operations
    const auto first_window = static_cast<quint32>(changes[3] + 1);
    quint32 window = first_window;
    constexpr int kWantedKills = 200;
    constexpr int kWantedOps = 250;
    constexpr int kMostKills = 1000;
    while ((kills < kWantedKills || done < kWantedOps) && kills < kMostKills) {
        const QByteArray said = run_until_killed({QStringLiteral("write"), path, QString::number(done)},
                                                 1 + random.bounded(window));
        ++kills;
        const int done_before = done;
        ASSERT_FALSE(HasFailure()) << "at kill " << kills;

        // Only whole lines count: a line is written after its op returned.
        const QList<QByteArray> lines = said.split('\n');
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
            window = done > done_before ? first_window : std::min(window * 2, 1u << 30);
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
        window = first_window;
    }
    EXPECT_GE(done, kWantedOps) << "the writer never got far enough in " << kills << " kills";
    RecordProperty("kills", kills);
    RecordProperty("ops_done", done);
    RecordProperty("committed_before_report", in_flight_found);
}

// The descriptions a file holds, in order, read without the right to write.
std::string contents_of(const QString& file)
{
    const auto rows = read_column(file, "SELECT group_concat(description, ',') FROM "
                                        "(SELECT description FROM transactions ORDER BY id)");
    return rows.empty() ? std::string("<none>") : rows.front();
}

// A file of the store's own holding the given descriptions.
void make_file(const QString& file, const QStringList& descriptions)
{
    Database db(file);
    for (const QString& description : descriptions) {
        db.add_transaction(QStringLiteral("2026-03-20"), Direction::outgoing, Money::from_real(10.0), QStringLiteral("RSD"),
                           std::nullopt, std::nullopt, description);
    }
}

// A process killed anywhere in an import (copy, check, safety copies, swap)
// or an export leaves a data file that opens, is sound and holds one whole
// set of contents, the old or the new; starting again (the clean-up of
// leftovers, then the store) takes nothing of the user's away.
TEST_F(CrashSafety, KilledImportOrExportLeavesTheOldOrTheNewFileWhole)
{
    const QString path = this->path(QStringLiteral("swap.db"));
    const std::string a = "a1,a2,a3";
    const std::string b = "b1,b2,b3,b4";
    make_file(path + QStringLiteral("-a.db"), {"a1", "a2", "a3"});
    make_file(path + QStringLiteral("-b.db"), {"b1", "b2", "b3", "b4"});
    make_file(path, {"a1", "a2", "a3"});

    // The copies and renames of an import do not all go through SQLite, so
    // these kills are placed in time: anywhere from the writer's first line to
    // a window past it that widens whenever a run ends before any step
    // finished, so that a slow machine gets a wider window, not a failure.
    QRandomGenerator random(20261217);
    constexpr int kKills = 40;
    quint32 window_ms = 120;
    int steps = 0;  // steps reported done over all runs
    for (int kills = 1; kills <= kKills; ++kills) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), {QStringLiteral("swap"), path, QStringLiteral("1000")});
        ASSERT_TRUE(writer.waitForStarted(kWriterPatienceMs));
        while (!writer.canReadLine() && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(kWriterPatienceMs);
        }
        QThread::msleep(random.bounded(window_ms));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(kWriterPatienceMs));
        ASSERT_NE(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 3, true)
            << "the helper failed on its own: " << writer.readAllStandardError().toStdString();
        const auto finished = static_cast<int>(writer.readAllStandardOutput().count("ed\n"));  // "imported", "exported"
        steps += finished;
        if (finished == 0 && window_ms < 60'000) {
            window_ms *= 2;
        }
        SCOPED_TRACE("after kill " + std::to_string(kills));

        // As the crash left it.
        ASSERT_EQ(integrity_of(path), "ok");
        const std::string found = contents_of(path);
        ASSERT_TRUE(found == a || found == b) << found;
        for (const QString& copy : {path + QStringLiteral("-out.db"), path + QStringLiteral(".backup")}) {
            if (QFile::exists(copy)) {
                EXPECT_EQ(integrity_of(copy), "ok") << copy.toStdString();
                const std::string held = contents_of(copy);
                EXPECT_TRUE(held == a || held == b) << copy.toStdString() << ": " << held;
            }
        }

        // Starting again: leftovers go, and nothing of the user's with them.
        const QStringList before = QDir(dir_path()).entryList(QDir::Files);
        const QStringList removed = remove_stale_temporaries(path, QDateTime::currentDateTime().addSecs(1));
        for (const QString& gone : removed) {
            EXPECT_TRUE(QFileInfo(gone).fileName().startsWith(u'.')) << "removed " << gone.toStdString();
        }
        {
            Database reopened(path);
        }
        EXPECT_EQ(contents_of(path), found);
        EXPECT_EQ(contents_of(path + QStringLiteral("-a.db")), a);
        EXPECT_EQ(contents_of(path + QStringLiteral("-b.db")), b);
        for (const QString& name : before) {
            if (!name.startsWith(u'.')) {
                EXPECT_TRUE(QFile::exists(dir_path() + u'/' + name)) << name.toStdString() << " went";
            }
        }
    }
    EXPECT_GT(steps, 0) << "no import or export ever finished between kills";
    RecordProperty("steps_done", steps);
    RecordProperty("window_ms", static_cast<int>(window_ms));
}

}  // namespace
