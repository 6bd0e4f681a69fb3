/*
 * Exercises the safe_file copy helpers and remove_stale_temporaries against real files in a
 * per-test temporary directory. The fixture's write, read and entries helpers create inputs, read
 * results back and list every name in the directory, hidden ones included. Each test can therefore
 * check both the bytes that were copied and that no temporary file was left behind. The cases
 * cover a copy over a shorter existing file, a symbolic link as the target, sources that cannot be
 * copied, a file copied onto itself or onto a hard link to it, copies that may only create new
 * files, and the time-based cleanup of leftover temporaries.
 */
#include "store/safe_file_copy.h"
#include "store/data_file_maintenance.h"

#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tillwise {
namespace {

class SafeFileCopyTest : public testing::TempDirTest {
protected:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray read(const QString& name)
    {
        QFile file(path(name));
        // EXPECT is used rather than ASSERT because gtest's fatal assertions need a void function.
        // A file that cannot be opened is reported with its name and yields an empty array.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }
    QStringList entries() const
    {
        // The Hidden and System flags make dot-prefixed temporaries and special files such as the
        // FIFO visible. Sorting by name keeps the expected lists in a fixed order.
        return QDir(dir_path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(SafeFileCopyTest, CopiesEveryByteOfAFileLargerThanOneBuffer)
{
    QByteArray bytes;
    // The file is 3 MiB plus 17 bytes, 3,145,745 in all, so any buffer size that divides 3 MiB
    // leaves a final 17-byte chunk to copy.
    for (int i = 0; i < 3 * (1 << 20) + 17; ++i) {
        bytes.append(static_cast<char>((i * 131) % 251));
    }
    write("big.bin", bytes);
    // The target already holds other, shorter contents, so the equality check below fails if any
    // old byte survives the copy.
    write("copy.bin", "shorter old contents");

    safe_file::copy_file_preserving(path("big.bin"), path("copy.bin"));

    EXPECT_EQ(read("copy.bin"), bytes);
    // Only the two files remain, so the copy left no temporary name in the directory.
    EXPECT_EQ(entries(), (QStringList{"big.bin", "copy.bin"}));
}

TEST_F(SafeFileCopyTest, ALinkAsTargetHasTheFileItNamesReplaced)
{
    write("source.db", "new");
    write("real.db", "old");
    // A relative link target resolves against the link's own directory, so link.db points at
    // real.db beside it.
    ASSERT_EQ(::symlink("real.db", QFile::encodeName(path("link.db")).constData()), 0);

    safe_file::copy_file_preserving(path("source.db"), path("link.db"));

    EXPECT_EQ(read("real.db"), "new");
    EXPECT_TRUE(QFileInfo(path("link.db")).isSymLink());
    // The resolved path of the link equals the canonical path of real.db, which is the file that
    // received the new bytes while the link itself stayed a link.
    EXPECT_EQ(safe_file::resolve_final_path(path("link.db")), QFileInfo(path("real.db")).canonicalFilePath());
}

TEST_F(SafeFileCopyTest, AFailedCopyLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    write("target.db", "precious");
    ASSERT_TRUE(QDir(dir_path()).mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);

    struct Case {
        const char* source;
        int error_number;
    };
    // Each source fails for its own reason: a name that does not exist, a directory, and a FIFO,
    // which is not a regular file. Each failure must carry the matching errno.
    const Case cases[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"pipe", EINVAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            safe_file::copy_file_preserving(path(c.source), path("target.db"));
            ADD_FAILURE() << "copied";
        } catch (const FileOperationError& error) {
            EXPECT_EQ(error.error_number(), c.error_number);
            // The error message must contain the path of the source that failed.
            EXPECT_NE(std::string(error.what()).find(path(c.source).toStdString()), std::string::npos) << error.what();
        }
        EXPECT_EQ(read("target.db"), "precious");
        // After every one of the three failures, the folder and pipe created above are still there
        // and no temporary name has appeared.
        EXPECT_EQ(entries(), (QStringList{"folder", "pipe", "target.db"}));
    }
}

TEST_F(SafeFileCopyTest, AFileIsNeverCopiedOntoItself)
{
    write("data.db", "mine");
    // hard.db is a second name for the same file, so a comparison of path strings alone would not
    // catch a copy onto it.
    ASSERT_EQ(::link(QFile::encodeName(path("data.db")).constData(), QFile::encodeName(path("hard.db")).constData()),
              0);
    EXPECT_THROW(safe_file::copy_file_preserving(path("data.db"), path("data.db")), FileOperationError);
    EXPECT_THROW(safe_file::copy_file_preserving(path("data.db"), path("hard.db")), FileOperationError);
    EXPECT_EQ(read("data.db"), "mine");
    EXPECT_EQ(entries(), (QStringList{"data.db", "hard.db"}));
}

TEST_F(SafeFileCopyTest, ACopyToANewNameRefusesAnExistingFile)
{
    write("source", "a");
    write("taken", "b");
    // copy_to_new_file refuses a target that already exists and leaves its contents alone. The
    // same call succeeds for a name that does not exist yet.
    EXPECT_THROW(safe_file::copy_to_new_file(path("source"), path("taken")), FileOperationError);
    EXPECT_EQ(read("taken"), "b");
    safe_file::copy_to_new_file(path("source"), path("fresh"));
    EXPECT_EQ(read("fresh"), "a");
}

// A temporary copy whose status changed after the program started belongs to
// a copy being made right now, by another running instance: it stays. Only
// the copy's real temporary name is removed, not the copy beside it that kept
// the data file's own times.
TEST_F(SafeFileCopyTest, OnlyTemporaryCopiesFromBeforeTheStartAreRemoved)
{
    QFile data(path("tillwise.db"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("data");
    data.close();
    // The source and the data file are the same here. The temporary is named after tillwise.db
    // with a leading dot and the .tmp- marker checked below.
    const QString temporary = safe_file::copy_to_temporary_beside(path("tillwise.db"), path("tillwise.db"));
    ASSERT_TRUE(QFileInfo(temporary).fileName().startsWith(".tillwise.db.tmp-"));

    const QDateTime before_the_copy = QDateTime::currentDateTime().addSecs(-60);
    // With a cutoff a minute before the copy, the temporary counts as newer than the start and is
    // kept. The call returns the paths it removed, which is none here.
    EXPECT_EQ(remove_stale_temporaries(path("tillwise.db"), before_the_copy), QStringList());
    EXPECT_TRUE(QFile::exists(temporary));

    const QDateTime after_the_copy = QDateTime::currentDateTime().addSecs(1);
    // A cutoff one second past now makes the temporary older than the start, so it alone is
    // removed and returned, while the data file stays.
    EXPECT_EQ(remove_stale_temporaries(path("tillwise.db"), after_the_copy), QStringList{temporary});
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_TRUE(QFile::exists(path("tillwise.db")));
}

} // namespace
} // namespace tillwise
