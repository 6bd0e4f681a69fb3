// The real program, started as a child process in a scratch directory.
#include "store/database.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"
#include "support/write_protection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace tillwise {
namespace {

using testing::WriteProtection;

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr long kRunning = -1;

// The system call the process's main thread waits in, from /proc, or
// kRunning while it runs; nullopt when the process is gone or the kernel
// does not tell.
std::optional<long> current_system_call(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray first = file.readAll().split(' ').value(0).trimmed();
    if (first == "running") {
        return kRunning;
    }
    bool ok = false;
    const long number = first.toLong(&ok);
    return ok ? std::optional<long>(number) : std::nullopt;
}

class Program : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        program_ = QStringLiteral(TILLWISE_PROGRAM);
        ASSERT_TRUE(QFileInfo(program_).isExecutable()) << program_.toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Qt's runtime folder lies apart, so that the scratch folder holds only
        // what the program makes of its data.
        ASSERT_TRUE(runtime_.isValid());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // The window's settings go there too, never to the real home.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.path());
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

    // Waits until the started program either ends or sits in its event loop
    // with nothing to do: its main thread blocked in poll(), which it only
    // reaches once start-up is through and the window is up. The limit only
    // keeps a hung program from hanging the test.
    bool reaches_its_event_loop()
    {
        QElapsedTimer waited;
        waited.start();
        while (process_.state() == QProcess::Running && waited.elapsed() < 120000) {
            const auto call = current_system_call(process_.processId());
            if (call && (*call == SYS_poll || *call == SYS_ppoll)) {
                return true;
            }
            if (process_.waitForFinished(20)) {
                break;
            }
        }
        return false;
    }

    QString program_;
    QTemporaryDir runtime_;
    QProcess process_;
};

TEST_F(Program, StartsWithTheRealScreensAndCreatesTheDataFile)
{
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(5000));
    if (!current_system_call(process_.processId())) {
        GTEST_SKIP() << "this kernel does not show a process's current system call in /proc";
    }
    EXPECT_TRUE(reaches_its_event_loop()) << process_.readAllStandardError().toStdString();
    EXPECT_EQ(process_.state(), QProcess::Running);
    EXPECT_EQ(testing::read_column(path("tillwise.db"), "SELECT value FROM settings WHERE key = 'language'"),
              std::vector<std::string>{"sr"});
    EXPECT_EQ(process_.readAllStandardError(), "");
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

// A data file of an earlier session: one payment, nothing to sweep today.
void make_data_file(const QString& path)
{
    Database db(path);
    db.add_transaction(QStringLiteral("2099-01-01"), Direction::incoming, Money::from_real(125.5));
}

// Every name in a folder.
QStringList names_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(Program, AReadOnlyDataFileEndsTheStartWithAMessageAndIsLeftAsItWas)
{
    make_data_file(path("tillwise.db"));
    const QByteArray before = read_file(path("tillwise.db"));
    {
        WriteProtection protection(path("tillwise.db"));
        if (!protection.works()) {
            GTEST_SKIP() << "neither permissions nor the immutable flag keep this user from writing here";
        }
        process_.start();
        ASSERT_TRUE(process_.waitForFinished(60000));
    }
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_EQ(process_.readAllStandardError().trimmed(), "tillwise: cannot start: attempt to write a readonly database");
    EXPECT_EQ(read_file(path("tillwise.db")), before);
    EXPECT_EQ(names_in(dir_path()), QStringList{QStringLiteral("tillwise.db")});
}

TEST_F(Program, AReadOnlyFolderStillStartsAndLeavesTheDataFileAsItWas)
{
    // Start-up writes nothing to a file that needs no sweep, so it needs no
    // journal beside it: the program comes up on the file it can only read.
    make_data_file(path("tillwise.db"));
    const QByteArray before = read_file(path("tillwise.db"));
    {
        WriteProtection protection(dir_path());
        if (!protection.works()) {
            GTEST_SKIP() << "neither permissions nor the immutable flag keep this user from writing here";
        }
        process_.start();
        ASSERT_TRUE(process_.waitForStarted(5000));
        if (!current_system_call(process_.processId())) {
            GTEST_SKIP() << "this kernel does not show a process's current system call in /proc";
        }
        EXPECT_TRUE(reaches_its_event_loop()) << process_.readAllStandardError().toStdString();
        process_.kill();
        ASSERT_TRUE(process_.waitForFinished(10000));
    }
    EXPECT_EQ(process_.readAllStandardError(), "");
    EXPECT_EQ(read_file(path("tillwise.db")), before);
    EXPECT_EQ(names_in(dir_path()), QStringList{QStringLiteral("tillwise.db")});
}

TEST_F(Program, HelpAndVersionPrintAndEndWithStatus0)
{
    struct Case {
        const char* option;
        const char* expected;
    };
    for (const Case& c : {Case{"--help", "Usage: "}, Case{"--version", "Tillwise 0.1.0"}}) {
        SCOPED_TRACE(c.option);
        process_.setArguments({QString::fromUtf8(c.option)});
        process_.start();
        ASSERT_TRUE(process_.waitForFinished(20000));
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0);
        EXPECT_TRUE(process_.readAllStandardOutput().contains(c.expected));
    }
    EXPECT_EQ(names_in(dir_path()), QStringList());
}

TEST_F(Program, APathOnTheCommandLineIsTheDataFileCreatedWhenMissing)
{
    ASSERT_TRUE(QDir(dir_path()).mkdir(QStringLiteral("books")));
    process_.setArguments({QStringLiteral("books/2024.db")});
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(5000));
    if (!current_system_call(process_.processId())) {
        GTEST_SKIP() << "this kernel does not show a process's current system call in /proc";
    }
    EXPECT_TRUE(reaches_its_event_loop()) << process_.readAllStandardError().toStdString();
    EXPECT_EQ(testing::read_column(path("books/2024.db"), "SELECT value FROM settings WHERE key = 'language'"),
              std::vector<std::string>{"sr"});
    EXPECT_EQ(names_in(dir_path()), QStringList{QStringLiteral("books")});
}

// Another program's database: tables, none of ours.
QByteArray make_foreign_database(const QString& path)
{
    {
        testing::RawFile file(path);
        file.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('x');");
    }
    return read_file(path);
}

TEST_F(Program, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas)
{
    const QByteArray before = make_foreign_database(path("notes.db"));
    process_.setArguments({QStringLiteral("notes.db")});
    process_.start();
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_EQ(process_.readAllStandardError().trimmed(),
              "tillwise: cannot start: notes.db: another program's database: it holds tables, none of Tillwise's");
    EXPECT_EQ(read_file(path("notes.db")), before);
    EXPECT_EQ(names_in(dir_path()), QStringList{QStringLiteral("notes.db")});
}

// Started from a menu nobody reads standard error: the refusal waits in a
// message box for the user, and the file stays as it was.
TEST_F(Program, WithNoOneReadingStandardErrorTheRefusalIsAMessageBox)
{
    const QByteArray before = make_foreign_database(path("notes.db"));
    process_.setArguments({QStringLiteral("notes.db")});
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(5000));
    if (!current_system_call(process_.processId())) {
        GTEST_SKIP() << "this kernel does not show a process's current system call in /proc";
    }
    EXPECT_TRUE(reaches_its_event_loop());
    EXPECT_EQ(process_.state(), QProcess::Running);
    process_.kill();
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(read_file(path("notes.db")), before);
    EXPECT_EQ(names_in(dir_path()), QStringList{QStringLiteral("notes.db")});
}

// Started from an X session, standard error goes to a session log file
// (~/.xsession-errors) nobody watches: with a display there, the refusal is
// a message box as well, and the line still reaches the log.
TEST_F(Program, WithADisplayTheRefusalIsAMessageBoxEvenWhenStandardErrorIsAFile)
{
    QProcess display;
    display.setProgram(QStringLiteral("Xvfb"));
    display.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x800x24")});
    display.start();
    if (!display.waitForStarted(5000)) {
        GTEST_SKIP() << "no Xvfb to give the program a display";
    }
    QByteArray number;
    while (!number.contains('\n') && display.waitForReadyRead(10000)) {
        number += display.readAllStandardOutput();
    }
    const auto stop_display = [&] {
        display.kill();
        display.waitForFinished(5000);
    };
    if (number.trimmed().isEmpty()) {
        stop_display();
        GTEST_SKIP() << "Xvfb did not start";
    }
    const QByteArray before = make_foreign_database(path("notes.db"));
    QProcessEnvironment env = process_.processEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
    process_.setProcessEnvironment(env);
    process_.setArguments({QStringLiteral("notes.db")});
    process_.setStandardErrorFile(path("xsession-errors"));
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(5000));
    if (!current_system_call(process_.processId())) {
        stop_display();
        GTEST_SKIP() << "this kernel does not show a process's current system call in /proc";
    }
    // The line goes to the log before the box is built; only a wait in the
    // event loop after it is the box's (connecting to the display polls too).
    const QByteArray line = "tillwise: cannot start: notes.db: another program's database";
    for (int look = 0; look < 6000 && process_.state() == QProcess::Running &&
                       !read_file(path("xsession-errors")).contains(line);
         ++look) {
        process_.waitForFinished(20);
    }
    EXPECT_TRUE(read_file(path("xsession-errors")).contains(line));
    EXPECT_TRUE(reaches_its_event_loop()) << "ended without a window";
    EXPECT_EQ(process_.state(), QProcess::Running);
    process_.kill();
    ASSERT_TRUE(process_.waitForFinished(10000));
    stop_display();
    EXPECT_TRUE(read_file(path("xsession-errors")).contains(line));
    EXPECT_EQ(read_file(path("notes.db")), before);
}

TEST_F(Program, TemporaryCopiesLeftByAKilledExportOrImportGoAtTheNextStart)
{
    make_data_file(path("tillwise.db"));
    const QStringList leftovers{".tillwise.db.tmp-Ab12Cd", ".tillwise.db.tmp-Ab12Cd-journal",
                                ".tillwise.db.tmp-x9Y8z7-wal", ".tillwise.db.backup.tmp-Zz99Yy"};
    const QStringList kept{".tillwise.db.tmp-Ab12C",   ".tillwise.db.tmp-Ab12Cd7", ".tillwise.db.tmp-Ab_2Cd",
                           ".other.db.tmp-Ab12Cd",     "tillwise.db.tmp-Ab12Cd",   ".tillwise.db.tmp-Ab12Cd.bak",
                           ".tillwise.db.tmp-Ab12Cd-x", "notes.txt"};
    for (const QString& name : leftovers + kept) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial copy");
    }
    process_.start();
    ASSERT_TRUE(process_.waitForStarted(5000));
    if (!current_system_call(process_.processId())) {
        GTEST_SKIP() << "this kernel does not show a process's current system call in /proc";
    }
    EXPECT_TRUE(reaches_its_event_loop()) << process_.readAllStandardError().toStdString();
    QStringList expected = kept + QStringList{QStringLiteral("tillwise.db")};
    expected.sort();
    QStringList names = names_in(dir_path());
    names.sort();
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace tillwise
