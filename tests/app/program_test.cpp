// The real program, started as a child process in a scratch directory.
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace tillwise {
namespace {

class Program : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The test program lives in <build>/tests, the program in <build>.
        program_ = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tillwise"));
        if (!QFileInfo(program_).isExecutable()) {
            GTEST_SKIP() << "build the tillwise target first: " << program_.toStdString();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_path());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir_path());
        process_.setProgram(program_);
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        TempDirTest::TearDown();
    }

    QString program_;
    QProcess process_;
};

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(Program, StartsWithTheRealScreensAndCreatesTheDataFile)
{
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(5000));
    // Still running a while later: start-up and the first dashboard went through.
    EXPECT_FALSE(process_.waitForFinished(2000)) << process_.readAllStandardError().toStdString();
    EXPECT_EQ(process_.state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(path("tillwise.db")));
}

TEST_F(Program, AFileThatIsNotADatabaseEndsTheStartWithAMessageAndStatus1)
{
    const QByteArray garbage = QByteArray("spreadsheet,not,a,database\n").repeated(300);
    {
        QFile file(path("tillwise.db"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    process_.start();
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_EQ(process_.readAllStandardError().trimmed(), "tillwise: cannot start: file is not a database");
    EXPECT_EQ(read_file(path("tillwise.db")), garbage);
}

TEST_F(Program, ADataFileThatCannotBeOpenedEndsTheStartWithStatus1)
{
    ASSERT_TRUE(QDir(dir_path()).mkdir(QStringLiteral("tillwise.db")));
    process_.start();
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_TRUE(process_.readAllStandardError().startsWith("tillwise: cannot start: "));
}

} // namespace
} // namespace tillwise
