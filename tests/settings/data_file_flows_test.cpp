// Export, import and clear-all driven through the settings screen's buttons on
// real files in a temporary working directory.

#include "settings_fixture.h"
#include "sqlite_files.h"

#include "util/clock.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>

using tillwise::testing::ScriptedInteractor;
using Kind = ScriptedInteractor::Kind;

namespace tillwise {
namespace {

// Qt file-dialog filter string: the two filters are separated by ";;". Both the export save dialog
// and the import open dialog are expected to pass exactly this text.
const QString kFileTypes = QStringLiteral("Database files (*.db);;All files (*.*)");

// Snapshot of a file's permission bits and its timestamps, used to check that a copy kept or
// replaced the source's metadata.
struct Stamp {
    // Only the low 07777 bits, so the file-type bits that stat reports never take part in a
    // comparison.
    mode_t mode = 0;
    timespec modified{};
    timespec accessed{};
};

// Uses EXPECT rather than ASSERT because the function returns a value. A failed stat is recorded
// but the test goes on with a zeroed Stamp.
Stamp stamp_of(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // Masking with 07777 keeps the rwx, setuid, setgid and sticky bits. A regular file with mode
    // 0100640 becomes 0640.
    return {static_cast<mode_t>(info.st_mode & 07777), info.st_mtim, info.st_atim};
}

// Compares seconds and nanoseconds, so a copy that rounds 987654321 ns down to whole seconds or
// microseconds counts as different.
bool same_time(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Gives a file a mode and times of long ago, so that keeping them shows.
void age_file(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    // utimensat takes the access time first and the modification time second. The file is
    // therefore read at 1600000000 s and modified at 1500000000 s, with distinct nonzero
    // nanoseconds so that a truncated copy shows.
    const timespec times[2] = {{1600000000, 123456789}, {1500000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A data file of its own with one partner and a soon-days value to recognise it by.
void make_data_file(const QString& path, const QString& partner, const QString& soon_days = "3")
{
    Database other(path);
    other.add_partner(partner);
    other.set_setting("soon_days", soon_days);
}

std::vector<std::string> partners_in(const QString& path)
{
    return testing::read_column(path, "SELECT name FROM partners ORDER BY id");
}

// Leaves at `target` what a writer that dies in the middle of a transaction
// leaves: a file that already holds some uncommitted pages, and beside it the
// hot journal that undoes them. The committed state holds the partner given
// and 300 fillers; the interrupted transaction renamed every partner.
void make_interrupted_write(const QString& target, const QString& committed_partner)
{
    // The transaction is built on a side file and then copied, because a file held open by a
    // writer cannot simply be renamed into place mid-transaction.
    const QString work = target + ".work";
    make_data_file(work, committed_partner);
    {
        testing::RawConnection writer(work);
        writer.exec("BEGIN");
        // 300 rows of 2000 hex characters each make the table far larger than the 10-page cache
        // set below. The update then has to spill changed pages into the file.
        for (int i = 0; i < 300; ++i) {
            writer.exec("INSERT INTO partners (name, note) VALUES ('Filler " + std::to_string(i) +
                        "', hex(zeroblob(1000)))");
        }
        writer.exec("COMMIT");
        // A tiny cache makes SQLite write changed pages into the file before the commit.
        writer.exec("PRAGMA cache_size = 10");
        // IMMEDIATE takes the write lock at once, so the journal file exists before the first
        // changed page is written.
        writer.exec("BEGIN IMMEDIATE");
        writer.exec("UPDATE partners SET name = name || ' (uncommitted)'");
        // The copies are taken while the transaction is still open. The target therefore gets the
        // partly overwritten file together with the journal that can roll it back.
        QFile::remove(target);
        QFile::remove(target + "-journal");
        ASSERT_TRUE(QFile::copy(work, target));
        ASSERT_TRUE(QFile::copy(work + "-journal", target + "-journal"));
        // The rollback restores the work file, but the copied target and journal keep the
        // mid-transaction state.
        writer.exec("ROLLBACK");
    }
    QFile::remove(work);

    // The fixture is only worth something if the file alone is not the committed state.
    const QString probe = target + ".probe";
    // The probe is copied without its journal. Opening it shows what a reader sees when the hot
    // journal is ignored.
    QFile::remove(probe);
    ASSERT_TRUE(QFile::copy(target, probe));
    const auto uncommitted =
        testing::read_column(probe, "SELECT count(*) FROM partners WHERE name LIKE '%(uncommitted)%'");
    // If the lone file already passed the integrity check with no renamed rows, the interrupted
    // write never reached disk. Every test built on this fixture would then pass for the wrong
    // reason.
    const bool looks_committed = testing::integrity_of(probe) == "ok" && uncommitted == std::vector<std::string>{"0"};
    ASSERT_FALSE(looks_committed) << "the interrupted write did not reach the file";
    QFile::remove(probe);
}

// `path` holds exactly the committed state make_interrupted_write describes.
void expect_committed_state(const QString& path, const QString& committed_partner)
{
    // A leftover journal would let SQLite roll the file back on open, so its absence is required
    // before the contents count as the committed state.
    ASSERT_FALSE(QFile::exists(path + "-journal"));
    EXPECT_EQ(testing::integrity_of(path), "ok");
    // 301 is the one named partner plus the 300 fillers committed before the interrupted update.
    EXPECT_EQ(testing::read_column(path, "SELECT count(*) FROM partners"), std::vector<std::string>{"301"});
    EXPECT_EQ(testing::read_column(path, "SELECT count(*) FROM partners WHERE name LIKE '%(uncommitted)%'"),
              std::vector<std::string>{"0"});
    // The first row by id is the partner that make_data_file inserted before any filler.
    EXPECT_EQ(testing::read_column(path, "SELECT name FROM partners ORDER BY id LIMIT 1"),
              std::vector<std::string>{committed_partner.toStdString()});
}

// Adds a scan for SQLite sidecar files and names containing ".tmp-" in the fixture's working
// directory.
class DataFileFlowsTest : public testing::SettingsScreenTest {
protected:
    QStringList temporaries() const
    {
        QStringList found;
        for (const QString& name : directory_entries()) {
            // Besides rollback journals, WAL and shared-memory sidecars are counted too. An import
            // that left any of these, or a ".tmp-" staging file, behind would show up here.
            if (name.contains(".tmp-") || name.endsWith("-journal") || name.endsWith("-wal") || name.endsWith("-shm")) {
                found << name;
            }
        }
        return found;
    }
};

// ---- export --------------------------------------------------------------------

TEST_F(DataFileFlowsTest, ExportCopiesTheDataFileWithItsTimesAndPermissions)
{
    db().add_partner("Acme");
    open_screen();
    // The data file is aged after the screen opens, so its mode and times are known values when
    // the export copies it.
    age_file("tillwise.db", 0640);
    write_file(path("export.db"), "an older export"); // the dialog has asked about overwriting it
    // The interactor answers the save dialog with this path. Two recorded calls are expected: the
    // dialog and then the success message.
    ui_.queue_file(path("export.db"));

    w().export_button->click();

    ASSERT_EQ(ui_.calls().size(), 2u);
    EXPECT_EQ(ui_.calls()[0].kind, Kind::save_file);
    EXPECT_EQ(ui_.calls()[0].title, "Export baze");
    EXPECT_EQ(ui_.calls()[0].text, kFileTypes);
    EXPECT_EQ(ui_.calls()[0].default_suffix, ".db");
    EXPECT_EQ(ui_.calls()[1].kind, Kind::info);
    EXPECT_EQ(ui_.calls()[1].title, "Uspešno");
    EXPECT_EQ(ui_.calls()[1].text, "Baza je eksportovana u:\n" + path("export.db"));

    // Before reading them here, which may move their access times.
    const Stamp source = stamp_of("tillwise.db");
    const Stamp copy = stamp_of(path("export.db"));
    EXPECT_EQ(bytes_of(path("export.db")), bytes_of("tillwise.db"));
    // 0640 and a modification time of 1500000000 s come from age_file. They prove the export
    // copied the metadata rather than giving the copy fresh values.
    EXPECT_EQ(copy.mode, 0640u);
    EXPECT_EQ(copy.mode, source.mode);
    EXPECT_TRUE(same_time(copy.modified, source.modified));
    EXPECT_EQ(copy.modified.tv_sec, 1500000000);
    EXPECT_TRUE(same_time(copy.accessed, source.accessed));
    // No staging or journal file may remain next to the export.
    EXPECT_EQ(directory_entries(), (QStringList{"export.db", "tillwise.db"}));
}

TEST_F(DataFileFlowsTest, CancellingTheExportDialogDoesNothing)
{
    open_screen();
    // Nothing is queued, so the scripted save dialog returns no path. Only that one call may be
    // recorded, and no file may appear.
    w().export_button->click();
    EXPECT_EQ(ui_.single_call().kind, Kind::save_file);
    EXPECT_EQ(directory_entries(), (QStringList{"tillwise.db"}));
}

TEST_F(DataFileFlowsTest, ExportFailuresAreReportedAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        QString target;
        const char* reason;
    };
    // A real directory, so the "Is a directory" case has something to collide with.
    ASSERT_TRUE(QDir(dir_path()).mkdir("folder"));
    const Case cases[] = {
        {"missing folder", path("missing/export.db"), "No such file or directory"},
        {"the data file itself", "tillwise.db", "are the same file"},
        {"a folder", path("folder"), "Is a directory"},
    };
    open_screen();
    const QByteArray data = bytes_of("tillwise.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls are cleared on each pass, so index 1 is always this pass's error
        // message.
        ui_.clear();
        ui_.queue_file(c.target);
        w().export_button->click();
        ASSERT_EQ(ui_.calls().size(), 2u);
        const auto& error = ui_.calls()[1];
        EXPECT_EQ(error.kind, Kind::error);
        EXPECT_EQ(error.title, "Greška");
        EXPECT_TRUE(error.text.startsWith("Greška pri eksportu:\n")) << error.text.toStdString();
        EXPECT_TRUE(error.text.contains(c.reason)) << error.text.toStdString();
        EXPECT_EQ(bytes_of("tillwise.db"), data);
        // After a failed export the directory holds only what the test created, so no partial
        // export survives.
        EXPECT_EQ(directory_entries(), (QStringList{"folder", "tillwise.db"}));
    }

    ui_.clear();
    // With the data file itself gone, the export fails at the source. The error text must start
    // with the "no such file" reason.
    ASSERT_TRUE(QFile::remove("tillwise.db"));
    ui_.queue_file(path("export.db"));
    w().export_button->click();
    ASSERT_EQ(ui_.calls().size(), 2u);
    EXPECT_TRUE(ui_.calls()[1].text.startsWith("Greška pri eksportu:\nNo such file or directory"))
        << ui_.calls()[1].text.toStdString();
    EXPECT_EQ(directory_entries(), (QStringList{"folder"}));
}

TEST_F(DataFileFlowsTest, ExportOfAFileWithAnInterruptedWriteHoldsTheCommittedState)
{
    open_screen();
    // The screen is opened before the file is replaced by the interrupted-write fixture, so the
    // export reads whatever is on disk at click time.
    make_interrupted_write("tillwise.db", "Committed");
    ui_.queue_file(path("export.db"));

    w().export_button->click();

    EXPECT_EQ(ui_.calls().back().kind, Kind::info);
    // The raw file alone fails this check, as make_interrupted_write asserted. Passing it means
    // the export resolved the journal instead of copying bytes blindly.
    expect_committed_state("export.db", "Committed");
}

// ---- import --------------------------------------------------------------------

TEST_F(DataFileFlowsTest, AnsweringNoOrCancellingTheImportChangesNothing)
{
    open_screen();
    make_data_file("other.db", "Other");
    const QByteArray data = bytes_of("tillwise.db");

    // Nothing is queued, so the confirmation question is answered no, and the open dialog must
    // never appear.
    w().import_button->click(); // no
    const auto question = ui_.single_call();
    EXPECT_EQ(question.kind, Kind::question);
    EXPECT_EQ(question.title, "Upozorenje");
    EXPECT_EQ(question.text, "Import će zameniti trenutnu bazu. Da li ste sigurni?");

    ui_.clear();
    ui_.queue_answer(true);
    // Yes is queued but no file, so the open dialog comes back empty. That makes two calls, and
    // the data file stays untouched.
    w().import_button->click(); // yes, then cancel
    ASSERT_EQ(ui_.calls().size(), 2u);
    EXPECT_EQ(ui_.calls()[1].kind, Kind::open_file);
    EXPECT_EQ(ui_.calls()[1].title, "Import baze");
    EXPECT_EQ(ui_.calls()[1].text, kFileTypes);

    EXPECT_EQ(bytes_of("tillwise.db"), data);
    EXPECT_EQ(directory_entries(), (QStringList{"other.db", "tillwise.db"}));
}

TEST_F(DataFileFlowsTest, ImportPutsTheChosenFileInPlaceAfterASafetyCopy)
{
    db().add_partner("Mine");
    open_screen();
    make_data_file("other.db", "Theirs", "9");
    // A file from a shared folder, open to everyone; the data file is the user's alone.
    age_file("other.db", 0666);
    ASSERT_EQ(::chmod("tillwise.db", 0600), 0);
    const Stamp chosen = stamp_of("other.db");
    const QByteArray before = bytes_of("tillwise.db");

    ui_.queue_answer(true);
    ui_.queue_file(path("other.db"));
    w().import_button->click();

    // The three calls are the confirmation question, the open dialog and the success message.
    ASSERT_EQ(ui_.calls().size(), 3u);
    EXPECT_EQ(ui_.calls()[2].kind, Kind::info);
    EXPECT_EQ(ui_.calls()[2].title, "Uspešno");
    EXPECT_EQ(ui_.calls()[2].text, "Baza je uvezena. Rezervna kopija je sačuvana u:\ntillwise.db.backup");

    // The safety copy holds the data file's bytes as they were before the import.
    EXPECT_EQ(bytes_of("tillwise.db.backup"), before);
    EXPECT_EQ(bytes_of("tillwise.db"), bytes_of("other.db"));
    EXPECT_EQ(db().get_partners().at(0).name, "Theirs");
    const Stamp placed = stamp_of("tillwise.db");
    // Mode comes from the old data file (0600), not from the chosen file (0666). The modification
    // time, however, comes from the chosen file.
    EXPECT_EQ(placed.mode, 0600u) << "the data file keeps its own permissions";
    EXPECT_EQ(stamp_of("tillwise.db.backup").mode, 0600u);
    EXPECT_TRUE(same_time(placed.modified, chosen.modified));
    EXPECT_EQ(w().soon_days_entry->text(), "9") << "the settings are reloaded";
    // No staging file or SQLite sidecar may be left after a successful import.
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(' ').toStdString();
}

TEST_F(DataFileFlowsTest, ImportWithoutADataFileMakesNoSafetyCopyButNamesItsPath)
{
    open_screen();
    make_data_file("other.db", "Theirs");
    ASSERT_TRUE(QFile::remove("tillwise.db"));

    ui_.queue_answer(true);
    ui_.queue_file(path("other.db"));
    w().import_button->click();

    // The success text still names the backup path, even though there was nothing to back up.
    EXPECT_EQ(ui_.calls().back().text, "Baza je uvezena. Rezervna kopija je sačuvana u:\ntillwise.db.backup");
    EXPECT_FALSE(QFile::exists("tillwise.db.backup"));
    EXPECT_EQ(db().get_partners().at(0).name, "Theirs");
}

TEST_F(DataFileFlowsTest, AFileTheStoreCannotSetUpNeverTakesTheDataFilesPlace)
{
    // This file is filled and then cut in half, so its header is valid but its pages are not.
    make_data_file("big.db", "Big");
    {
        testing::RawConnection big("big.db");
        big.exec("BEGIN");
        for (int i = 0; i < 200; ++i) {
            // 200 rows of 1500 hex characters spread the data over many pages. Truncating at half
            // the size then leaves references to pages that no longer exist.
            big.exec("INSERT INTO partners (name, note) VALUES ('Partner " + std::to_string(i) +
                     "', hex(zeroblob(750)))");
        }
        big.exec("COMMIT");
    }
    QFile big("big.db");
    ASSERT_TRUE(big.resize(big.size() / 2));
    // An empty file and a plain-text file exercise the two "not a database" errors.
    write_file("empty.db", {});
    write_file("notes.db", "These are my notes, not a database.\n");
    // A directory with a database-like name, so the chosen path passes a name filter but cannot be
    // opened as a file.
    ASSERT_TRUE(QDir(dir_path()).mkdir("folder.db"));

    struct Case {
        const char* name;
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", "empty.db", "file is empty, not a database"},
        {"text file", "notes.db", "file is not a database"},
        {"truncated database", "big.db", "malformed"},
        {"folder", "folder.db", "Is a directory"},
        {"missing file", "gone.db", "No such file or directory"},
    };

    db().add_partner("Mine");
    open_screen();
    const QByteArray data = bytes_of("tillwise.db");
    // Taken after the broken files exist, so a comparison with it catches any new backup or
    // staging file.
    const QStringList entries_before = directory_entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_.clear();
        ui_.queue_answer(true);
        ui_.queue_file(path(c.file));
        w().import_button->click();

        // Each failure still goes through the question and the open dialog, then ends with one
        // error message.
        ASSERT_EQ(ui_.calls().size(), 3u);
        const auto& error = ui_.calls()[2];
        EXPECT_EQ(error.kind, Kind::error);
        EXPECT_EQ(error.title, "Greška");
        EXPECT_TRUE(error.text.startsWith("Greška pri importu:\n")) << error.text.toStdString();
        EXPECT_TRUE(error.text.contains(c.reason)) << error.text.toStdString();

        // Failures must leave the data file byte-identical and the open store still reading the
        // old partner.
        EXPECT_EQ(bytes_of("tillwise.db"), data) << "the data file is exactly as it was";
        EXPECT_EQ(db().get_partners().at(0).name, "Mine");
        EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(' ').toStdString();
        EXPECT_EQ(directory_entries(), entries_before) << "no safety copy either";
    }
}

TEST_F(DataFileFlowsTest, ImportOfAnOlderFileMigratesIt)
{
    {
        // A schema without the settings-screen additions. The status check allows only PLANNED,
        // PAID and OVERDUE.
        testing::RawConnection old("old.db");
        old.exec("CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
                 "type TEXT NOT NULL DEFAULT 'other', phone TEXT, email TEXT, note TEXT, "
                 "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
        old.exec("CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
                 "type_scope TEXT DEFAULT 'both', created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
        old.exec("CREATE TABLE transactions (id INTEGER PRIMARY KEY AUTOINCREMENT, due_date DATE NOT NULL, "
                 "direction TEXT NOT NULL CHECK(direction IN ('IN', 'OUT')), amount REAL NOT NULL, "
                 "currency TEXT DEFAULT 'RSD', partner_id INTEGER, category_id INTEGER, description TEXT, "
                 "status TEXT NOT NULL DEFAULT 'PLANNED' CHECK(status IN ('PLANNED', 'PAID', 'OVERDUE')), "
                 "paid_date DATE, note TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
                 "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
                 "FOREIGN KEY (partner_id) REFERENCES partners(id), "
                 "FOREIGN KEY (category_id) REFERENCES categories(id))");
        old.exec("INSERT INTO partners (name, type) VALUES ('Old partner', 'vendor')");
        // The id 41 and the exact timestamps are fixed, so the migrated row can be found and its
        // values compared afterwards.
        old.exec("INSERT INTO transactions (id, due_date, direction, amount, partner_id, description, status, "
                 "paid_date, created_at, updated_at) VALUES (41, '2024-05-01', 'IN', 1200.5, 1, 'Old invoice', "
                 "'PAID', '2024-05-02', '2024-04-01 08:00:00', '2024-05-02 09:00:00')");
        old.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
        old.exec("INSERT INTO settings VALUES ('soon_days', '12')");
    }
    open_screen();
    ui_.queue_answer(true);
    ui_.queue_file(path("old.db"));
    w().import_button->click();

    ASSERT_EQ(ui_.calls().back().kind, Kind::info) << ui_.calls().back().text.toStdString();
    // The row must keep its id, status, amount, creation time and partner link through the
    // migration.
    const auto moved = db().get_transaction_by_id(41);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->status, Status::paid);
    EXPECT_EQ(moved->amount, Money::from_real(1200.5));
    EXPECT_EQ(moved->created_at, "2024-04-01 08:00:00");
    EXPECT_EQ(moved->partner_name, "Old partner");
    const auto definition = testing::read_column("tillwise.db", "SELECT sql FROM sqlite_master WHERE name = "
                                                                "'transactions'");
    ASSERT_EQ(definition.size(), 1u);
    // The rebuilt table definition must mention RECEIVED. Otherwise the old CHECK constraint would
    // still reject the status update below.
    EXPECT_NE(definition.front().find("RECEIVED"), std::string::npos);
    db().update_transaction_status(41, Status::received, "2024-05-03");
    EXPECT_EQ(db().get_transaction_by_id(41)->status, Status::received);
    // The old file had no categories. Eight rows afterwards means the default seeds were inserted
    // during setup.
    EXPECT_EQ(db().get_categories().size(), 8u) << "the seeds were added";
    EXPECT_EQ(w().soon_days_entry->text(), "12");
}

TEST_F(DataFileFlowsTest, ImportingTheSafetyCopyRestoresWhatItHeld)
{
    db().add_partner("First");
    open_screen();
    make_data_file("second.db", "Second");
    const QByteArray first = bytes_of("tillwise.db");

    ui_.queue_answer(true);
    ui_.queue_file(path("second.db"));
    w().import_button->click();
    // After the first import the backup holds the first file and the data file holds the second.
    ASSERT_EQ(bytes_of("tillwise.db.backup"), first);
    const QByteArray second = bytes_of("tillwise.db");

    // Restoring the safety copy must not first overwrite it with the file it replaces.
    ui_.clear();
    ui_.queue_answer(true);
    ui_.queue_file(path("tillwise.db.backup"));
    w().import_button->click();

    EXPECT_EQ(ui_.calls().back().kind, Kind::info) << ui_.calls().back().text.toStdString();
    EXPECT_EQ(bytes_of("tillwise.db"), first);
    EXPECT_EQ(bytes_of("tillwise.db.backup"), second);
    EXPECT_EQ(db().get_partners().at(0).name, "First");
}

TEST_F(DataFileFlowsTest, ImportingTheDataFileItselfIsRefusedWithoutTouchingAFile)
{
    open_screen();
    const QByteArray data = bytes_of("tillwise.db");
    ui_.queue_answer(true);
    // The chosen path is the data file itself, so the import must stop before making any safety
    // copy.
    ui_.queue_file(path("tillwise.db"));
    w().import_button->click();

    const auto& error = ui_.calls().back();
    EXPECT_EQ(error.kind, Kind::error);
    EXPECT_TRUE(error.text.startsWith("Greška pri importu:\n")) << error.text.toStdString();
    EXPECT_TRUE(error.text.contains("are the same file")) << error.text.toStdString();
    EXPECT_EQ(bytes_of("tillwise.db"), data);
    // No backup file appears either.
    EXPECT_EQ(directory_entries(), (QStringList{"tillwise.db"}));
}

TEST_F(DataFileFlowsTest, AReadOnlyBackupBecomesAWritableDataFile)
{
    open_screen();
    make_data_file("kept.db", "Kept");
    // A read-only chosen file with old times.
    age_file("kept.db", 0444);
    ui_.queue_answer(true);
    ui_.queue_file(path("kept.db"));
    w().import_button->click();

    ASSERT_EQ(ui_.calls().back().kind, Kind::info) << ui_.calls().back().text.toStdString();
    // The placed file ends up with mode 0644, and the write that follows must succeed on it.
    EXPECT_EQ(stamp_of("tillwise.db").mode, 0644u);
    db().set_setting("soon_days", "5");
    EXPECT_EQ(db().get_setting("soon_days"), "5");
}

TEST_F(DataFileFlowsTest, AJournalLeftBesideTheDataFileIsNeverAppliedToTheImportedFile)
{
    open_screen();
    // The data file is left half-written with its hot journal beside it. Any open of that name
    // would roll the journal back into whatever file holds the name.
    make_interrupted_write("tillwise.db", "Before the crash");
    make_data_file("other.db", "Imported");

    ui_.queue_answer(true);
    ui_.queue_file(path("other.db"));
    w().import_button->click();

    ASSERT_EQ(ui_.calls().back().kind, Kind::info) << ui_.calls().back().text.toStdString();
    // Without this the stale journal could be applied to the imported file's pages and corrupt it.
    ASSERT_FALSE(QFile::exists("tillwise.db-journal"));
    EXPECT_EQ(testing::integrity_of("tillwise.db"), "ok");
    EXPECT_EQ(partners_in("tillwise.db"), std::vector<std::string>{"Imported"});
    // The safety copy holds the committed state, not the half-written file.
    expect_committed_state("tillwise.db.backup", "Before the crash");
}

TEST_F(DataFileFlowsTest, AJournalWithoutItsDataFileIsRemovedBeforeTheImportedFileTakesTheName)
{
    open_screen();
    make_interrupted_write("tillwise.db", "Lost");
    // The journal now refers to a file that no longer exists. The imported file must not inherit
    // it.
    ASSERT_TRUE(QFile::remove("tillwise.db")); // only the hot journal is left
    make_data_file("other.db", "Imported");

    ui_.queue_answer(true);
    ui_.queue_file(path("other.db"));
    w().import_button->click();

    ASSERT_EQ(ui_.calls().back().kind, Kind::info) << ui_.calls().back().text.toStdString();
    ASSERT_FALSE(QFile::exists("tillwise.db-journal"));
    EXPECT_EQ(testing::integrity_of("tillwise.db"), "ok");
    EXPECT_EQ(partners_in("tillwise.db"), std::vector<std::string>{"Imported"});
}

TEST_F(DataFileFlowsTest, AJournalBesideTheChosenFileIsAppliedToTheImportedCopy)
{
    open_screen();
    // Here the hot journal sits beside the chosen file rather than the data file.
    make_interrupted_write("crashed.db", "Committed");
    const QByteArray chosen = bytes_of("crashed.db");

    ui_.queue_answer(true);
    ui_.queue_file(path("crashed.db"));
    w().import_button->click();

    ASSERT_EQ(ui_.calls().back().kind, Kind::info) << ui_.calls().back().text.toStdString();
    // The imported copy must hold the committed state. The chosen file and its journal must stay
    // as they were.
    expect_committed_state("tillwise.db", "Committed");
    EXPECT_EQ(bytes_of("crashed.db"), chosen) << "the chosen file is only read";
    EXPECT_TRUE(QFile::exists("crashed.db-journal"));
}

// ---- clear all data ---------------------------------------------------------------

TEST_F(DataFileFlowsTest, ClearAllDataAsksTwiceAndANoAtEitherChangesNothing)
{
    db().add_partner("Acme");
    open_screen();
    // With 0 queued answers the first question gets no. With 1, the first gets yes and the second
    // gets no. Either way the data must survive.
    for (int yes_answers = 0; yes_answers < 2; ++yes_answers) {
        SCOPED_TRACE(yes_answers);
        ui_.clear();
        for (int i = 0; i < yes_answers; ++i) {
            ui_.queue_answer(true);
        }
        w().reset_all_data_button->click();
        // Every yes answer leads to one more question, so the call count is the number of yes
        // answers plus one.
        ASSERT_EQ(ui_.calls().size(), static_cast<std::size_t>(yes_answers + 1));
        EXPECT_EQ(ui_.calls()[0].title, "Upozorenje");
        EXPECT_EQ(ui_.calls()[0].text, "Da li ste sigurni da želite da obrišete sve podatke?");
        if (yes_answers == 1) {
            EXPECT_EQ(ui_.calls()[1].title, "Potvrda");
            EXPECT_EQ(ui_.calls()[1].text, "Poslednja potvrda: obrisati sve podatke?");
        }
        EXPECT_EQ(db().get_partners().size(), 1u);
    }
}

TEST_F(DataFileFlowsTest, ClearAllDataEmptiesTheFileAndKeepsThePreferences)
{
    // Pins the current date, which becomes the new tracking start date after the clear.
    clock::FixedClock fixed(QDate(2026, 2, 28));
    const auto partner = db().add_partner("Acme");
    db().add_category("Extra", "income");
    db().add_transaction("2026-03-01", Direction::outgoing, Money::from_real(100.0), "RSD", partner);
    // Six settings. The checks below expect language, theme, currency and soon-days to survive,
    // while balance and tracking start are reset.
    const std::pair<const char*, const char*> preferences[] = {
        {"language", "en"}, {"ui_theme", "dark"},         {"default_currency", "EUR"},
        {"soon_days", "9"}, {"current_balance", "100.5"}, {"tracking_start_date", "2025-01-01"}};
    for (const auto& [key, value] : preferences) {
        db().set_setting(key, value);
    }
    open_screen();
    ui_.queue_answer(true);
    ui_.queue_answer(true);
    w().reset_all_data_button->click();

    ASSERT_EQ(ui_.calls().size(), 3u);
    EXPECT_EQ(ui_.calls()[2].kind, Kind::info);
    EXPECT_EQ(ui_.calls()[2].title, "Uspešno");
    EXPECT_EQ(ui_.calls()[2].text, "Svi podaci su obrisani. Aplikacija je spremna za čist start.");

    EXPECT_TRUE(db().get_partners().empty());
    EXPECT_TRUE(db().get_transactions().empty());
    QStringList categories;
    for (const auto& category : db().get_categories()) {
        categories << category.name;
    }
    // Partners, transactions and the added "Extra" category are gone, and exactly the eight seed
    // categories remain, in name order.
    EXPECT_EQ(categories,
              (QStringList{"Gorivo", "Kirija", "Nabavka", "Ostalo", "Plata", "Porez", "Prodaja", "Troškovi"}));
    // The balance resets to zero and the tracking start becomes the fixed clock's day, not the
    // stored 2025 value.
    EXPECT_EQ(w().balance_entry->text(), "0.0");
    EXPECT_EQ(w().tracking_start_date_entry->text(), "2026-02-28");
    EXPECT_EQ(db().get_setting("language"), "en");
    EXPECT_EQ(db().get_setting("ui_theme"), "dark");
    EXPECT_EQ(db().get_setting("default_currency"), "EUR");
    EXPECT_EQ(db().get_setting("soon_days"), "9");
    EXPECT_EQ(w().soon_days_entry->text(), "9");
    // The kept EUR setting is shown through the combo box's display text.
    EXPECT_EQ(w().currency_combo->currentText(), "Evro (EUR)");
}

TEST_F(DataFileFlowsTest, AClearThatTheStoreRefusesIsReportedAndChangesNothing)
{
    // A store of its own replaces the fixture's, opened on the same file with an extra argument.
    db_ = std::make_unique<Database>(QStringLiteral("tillwise.db"), 100);
    db().add_partner("Acme");
    open_screen();
    {
        testing::RawConnection other("tillwise.db");
        // A second connection holds an exclusive lock for the whole click, so the clear cannot
        // write. The lock is released only afterwards.
        other.exec("BEGIN EXCLUSIVE");
        ui_.queue_answer(true);
        ui_.queue_answer(true);
        w().reset_all_data_button->click();
        other.exec("ROLLBACK");
    }
    ASSERT_EQ(ui_.calls().size(), 3u);
    EXPECT_EQ(ui_.calls()[2].kind, Kind::error);
    EXPECT_EQ(ui_.calls()[2].title, "Greška");
    // The store's error text is shown after the generic prefix, and the partner stays.
    EXPECT_EQ(ui_.calls()[2].text, "Greška: database is locked");
    EXPECT_EQ(db().get_partners().size(), 1u);
}

} // namespace
} // namespace tillwise
