#pragma once

// Runs of the crash writer that end where the test chooses: just before a
// given change to the files (see tools/io_kill_vfs.h), so that where a kill
// lands depends on a number the test picks and never on how fast the machine
// is at the moment.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tillwise::testing::crash {

// Generous: a writer that neither reports nor dies within this is stuck.
constexpr int kWriterPatienceMs = 300'000;

struct CountedRun {
    std::vector<std::int64_t> changes;  // made by the time of each reported line
    QByteArray said;                    // the lines reported
};

// How many file changes the writer had made at each line it reported, for
// its first `lines` lines (fewer if it stopped first). The writer is ended
// after that; the file holds what those steps wrote, and perhaps the start
// of the next.
inline CountedRun changes_at_reports(const QStringList& arguments, int lines)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), arguments + QStringList{QStringLiteral("0")});
    std::vector<std::int64_t> changes;
    if (!writer.waitForStarted(kWriterPatienceMs)) {
        ADD_FAILURE() << "the writer did not start";
        return {};
    }
    QByteArray errors;
    writer.setReadChannel(QProcess::StandardError);
    while (static_cast<int>(changes.size()) < lines && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(kWriterPatienceMs);
        while (writer.canReadLine()) {
            const QByteArray line = writer.readLine().trimmed();
            if (line.startsWith("changes ")) {
                changes.push_back(line.mid(8).toLongLong());
            } else {
                errors += line + '\n';
            }
        }
    }
    writer.kill();
    writer.waitForFinished(kWriterPatienceMs);
    if (static_cast<int>(changes.size()) < lines) {
        ADD_FAILURE() << "the writer reported " << changes.size() << " of " << lines << " steps: " << errors.toStdString()
                      << writer.readAllStandardError().toStdString();
    }
    return {changes, writer.readAllStandardOutput()};
}

// Runs the writer until it kills itself before change `kill_before`, and
// returns what it reported. A writer that fails on its own fails the test.
inline QByteArray run_until_killed(const QStringList& arguments, std::int64_t kill_before)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(QStringLiteral(TILLWISE_CRASH_WRITER), arguments + QStringList{QString::number(kill_before)});
    const bool ended = writer.waitForStarted(kWriterPatienceMs) && writer.waitForFinished(kWriterPatienceMs);
    if (!ended) {
        writer.kill();
        writer.waitForFinished(kWriterPatienceMs);
        ADD_FAILURE() << "the writer neither reached change " << kill_before << " nor ended";
    } else if (writer.exitStatus() != QProcess::CrashExit) {
        ADD_FAILURE() << "the writer ended on its own (code " << writer.exitCode()
                      << "): " << writer.readAllStandardError().toStdString();
    }
    return writer.readAllStandardOutput();
}

}  // namespace tillwise::testing::crash
