// Import through the data file service on real files: what is refused leaves
// every file as it was, and the safety copies it keeps.
#include "store_fixture.h"

#include "store/data_file_maintenance.h"
#include "store/safe_file_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tillwise;
using tillwise::testing::RawFile;
using tillwise::testing::StoreTest;

namespace {

// DataFileTest starts each test from a current file whose only partner is "Original". The helpers
// compare whole folder listings and file bytes, so any stray write by an import shows up.
class DataFileTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        db().add_partner("Original");
    }

    QStringList entries() const
    {
        // Hidden entries are included and the list is sorted by name, so two listings compare
        // equal only when the folder holds exactly the same files.
        return QDir(dir_path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QByteArray bytes_of(const QString& name) const
    {
        QFile file(path(name));
        // EXPECT is used, not ASSERT, because GoogleTest's ASSERT macros need a void function. A
        // file that fails to open reads as an empty array.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }
    // A Tillwise file of its own, told apart by its one partner.
    void make_file(const QString& name, const QString& partner)
    {
        // Constructing a Database creates and seeds the file. It closes when `other` goes out of
        // scope, before any import reads it.
        Database other(name);
        other.add_partner(partner);
    }
    // at(0) throws if there are no partners. Each made file holds a single partner, so this name
    // tells which file is now current.
    std::string first_partner() { return db().get_partners().at(0).name.toStdString(); }

    // How an import of `name` ended: "ok", or the kind of error and its message.
    std::string import(const QString& name)
    {
        DataFileMaintenance maintenance(db());
        try {
            // DataFileContentError is caught before DatabaseError, so a content refusal is
            // reported as such even if the later handler would also match it. Any other exception
            // escapes and fails the test.
            maintenance.import_from(path(name));
            return "ok";
        } catch (const DataFileContentError& error) {
            return std::string("contents: ") + error.what();
        } catch (const DatabaseError& error) {
            return std::string("database: ") + error.what();
        } catch (const FileOperationError& error) {
            return std::string("file: ") + error.what();
        }
    }
};

// A sound SQLite file of ours whose index no longer matches its rows: SQLite
// opens it, and only its integrity check tells, in one line per fault.
void make_damaged_index(const QString& name)
{
    {
        // Four rows give the index entries that will no longer match once its definition is
        // rewritten.
        Database file(name);
        for (int i = 1; i <= 4; ++i) {
            // The dates come out as 2026-03-01 to 2026-03-04; the single-digit concatenation holds
            // only for i up to 9.
            file.add_transaction("2026-03-0" + QString::number(i), Direction::outgoing, Money::from_real(i), "RSD",
                                 std::nullopt, std::nullopt, QStringLiteral("Red %1").arg(i));
        }
    }
    RawFile raw(name);
    raw.exec("CREATE INDEX by_amount ON transactions(amount)");
    // writable_schema lets the stored definition be changed, so SQLite believes the index is on
    // description while its entries were built from amount.
    raw.exec("PRAGMA writable_schema = ON");
    raw.exec("UPDATE sqlite_master SET sql = 'CREATE INDEX by_amount ON transactions(description)' "
             "WHERE name = 'by_amount'");
}

TEST_F(DataFileTest, ARefusedImportChangesNoFileNotEvenTheSafetyCopies)
{
    make_file("good.db", "Good");
    {
        // Another program's database: tables, but none of ours.
        RawFile other(path("photos.db"));
        other.exec("CREATE TABLE albums (id INTEGER PRIMARY KEY, title TEXT)");
    }
    {
        // Only settings: set up, it would replace every record with nothing.
        RawFile settings(path("settings_only.db"));
        settings.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
        settings.exec("INSERT INTO settings VALUES ('language', 'en')");
    }
    make_file("text_amount.db", "Text amount");
    {
        Database spoiled(QStringLiteral("text_amount.db"));
        spoiled.add_transaction("2026-03-01", Direction::incoming, Money::from_real(10.0));
    }
    RawFile(path("text_amount.db")).exec("UPDATE transactions SET amount = 'deset'");
    make_damaged_index("damaged.db");

    // A good import first, so there are safety copies a refusal could spoil.
    const QByteArray original = bytes_of("tillwise.db");
    // A successful import first leaves tillwise.db.backup holding the pre-import bytes, so every
    // refusal below can be checked against that copy.
    ASSERT_EQ(import("good.db"), "ok");
    ASSERT_EQ(first_partner(), "Good");
    ASSERT_EQ(bytes_of("tillwise.db.backup"), original);

    struct Case {
        const char* file;
        const char* outcome;
    };
    // Two different files without our transactions table get the same message. Text in an amount
    // is a content error, the damaged index is a database error, and the current file itself is
    // refused as a file operation.
    const Case cases[] = {
        {"photos.db", "database: not a Tillwise data file: it holds no transactions table"},
        {"settings_only.db", "database: not a Tillwise data file: it holds no transactions table"},
        {"text_amount.db", "contents: the file holds values Tillwise would never have written"},
        {"damaged.db", "database: database disk image is malformed"},
        {"tillwise.db", "file: are the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The folder listing and the bytes of both files are taken just before each refused
        // import, so they are compared against that moment.
        const QStringList before = entries();
        const QByteArray data = bytes_of("tillwise.db");
        const QByteArray chosen = bytes_of(c.file);
        const std::string outcome = import(c.file);
        // rfind with position 0 is a starts-with test. The same-file message carries more text
        // around that phrase, so only the phrase is required.
        if (std::string(c.outcome).rfind("file: ", 0) == 0) {
            EXPECT_NE(outcome.find("are the same file"), std::string::npos) << outcome;
        } else {
            EXPECT_EQ(outcome, c.outcome);
        }
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(bytes_of("tillwise.db"), data);
        EXPECT_EQ(bytes_of("tillwise.db.backup"), original) << "the safety copy still holds the original";
        EXPECT_EQ(bytes_of(c.file), chosen) << "the chosen file is only read";
        EXPECT_EQ(first_partner(), "Good");
    }
}

TEST_F(DataFileTest, AnIntegrityFailureIsOneShortSentenceWithTheReportAsDetails)
{
    // make_damaged_index writes four rows, so the integrity report should give at least four
    // lines, each naming the index.
    make_damaged_index("damaged.db");
    DataFileMaintenance maintenance(db());
    try {
        maintenance.import_from(path("damaged.db"));
        ADD_FAILURE() << "a damaged file was taken in";
    } catch (const DataFileContentError&) {
        ADD_FAILURE() << "damage is no content problem";
    } catch (const DatabaseError& error) {
        EXPECT_STREQ(error.what(), "database disk image is malformed");
        // SkipEmptyParts stops a trailing newline from counting as a report line.
        const QStringList lines = QString::fromStdString(error.details()).split('\n', Qt::SkipEmptyParts);
        EXPECT_GE(lines.size(), 4) << error.details();
        for (const QString& line : lines) {
            EXPECT_TRUE(line.contains("by_amount")) << line.toStdString();
        }
    }
}

TEST_F(DataFileTest, AContentProblemListsWhatIsWrongInTheChosenFile)
{
    make_file("spoiled.db", "Spoiled");
    {
        RawFile raw(path("spoiled.db"));
        // Partner 9 does not exist, since the file's one partner took the first id. The due_date
        // is no date, so row 1 carries two problems.
        raw.exec("INSERT INTO transactions (due_date, direction, amount, partner_id) VALUES ('yesterday', 'IN', 5, 9)");
        raw.exec("UPDATE settings SET value = 'abc' WHERE key = 'current_balance'");
    }
    DataFileMaintenance maintenance(db());
    try {
        maintenance.import_from(path("spoiled.db"));
        ADD_FAILURE() << "the file was taken in";
    } catch (const DataFileContentError& error) {
        // The settings problem comes first, and within row 1 the broken partner_id is listed
        // before the bad due_date.
        EXPECT_EQ(error.problems(),
                  (std::vector<std::string>{
                      "settings current_balance: 'abc' is not an amount of at most 999,999,999,999.99 either way",
                      "transactions 1: partner_id leads to no row of partners",
                      "transactions 1: due_date 'yesterday' is no date (YYYY-MM-DD)"}));
        EXPECT_FALSE(error.more_problems());
    }
}

TEST_F(DataFileTest, EachImportKeepsADatedCopyAndTheLastTenStay)
{
    for (int i = 0; i < 3; ++i) {
        make_file(QStringLiteral("file%1.db").arg(i), QStringLiteral("File %1").arg(i));
    }
    // Names of ours in form only, and a copy the person made by hand: never touched.
    const QStringList foreign = {"tillwise.db.backup-notes", "tillwise.db.backup-20200101-000000.old",
                                 "tillwise.db.backup-2020-01-01", "tillwise.db.backup-20200101-000000-0"};
    for (const QString& name : foreign) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DataFileMaintenance maintenance(db());
    EXPECT_EQ(maintenance.dated_copy_pattern(), "tillwise.db.backup-YYYYMMDD-HHMMSS");
    // Safety copies are kept in the data file's own folder.
    EXPECT_EQ(maintenance.safety_copy_folder(), QDir(dir_path()).absolutePath());

    // Twelve imports: two of them within one second, the rest a day apart.
    QStringList expected;
    QByteArray replaced;
    for (int i = 0; i < 12; ++i) {
        // i == 5 reuses the date of i == 4 at the same time, so two imports fall within one
        // second. The second copy's name then gets a "-2" suffix rather than overwriting the
        // first.
        const QDateTime moment(QDate(2026, 3, 1).addDays(i == 5 ? 4 : i), QTime(9, 30, 15));
        clock::FixedClock at(moment);
        // The bytes just before each import are what that import should copy away; after the loop
        // this holds the last import's pre-import file.
        replaced = bytes_of("tillwise.db");
        ASSERT_EQ(import(QStringLiteral("file%1.db").arg(i % 3)), "ok") << i;
        expected << path("tillwise.db.backup-" + moment.toString("yyyyMMdd-HHmmss") + (i == 5 ? "-2" : ""));
    }
    // The yyyyMMdd-HHmmss names sort chronologically, with "-2" after its unsuffixed twin.
    // Dropping the two oldest leaves the ten copies expected to remain.
    std::sort(expected.begin(), expected.end());
    expected = expected.mid(2);

    EXPECT_EQ(maintenance.dated_copies(), expected);
    EXPECT_EQ(bytes_of("tillwise.db.backup"), replaced) << "the plain safety copy is the latest";
    // The newest dated copy and the plain safety copy both hold the file as it was before the last
    // import.
    EXPECT_EQ(bytes_of(QFileInfo(expected.last()).fileName()), replaced);
    for (const QString& name : foreign) {
        EXPECT_TRUE(QFile::exists(path(name))) << name.toStdString();
    }
}

} // namespace
