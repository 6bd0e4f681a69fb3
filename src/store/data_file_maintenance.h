#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tillwise {

class Database;
namespace sql {
class Connection;
}

// Throws ForeignDatabaseError when `path` is an SQLite database that holds
// tables and none of ours; opening it as the data file would add our tables
// beside another program's. Reads only. A missing or empty file, one of ours,
// or one SQLite cannot read passes (opening it reports what is wrong).
void refuse_foreign_database(const QString& path);

// Removes what an export or import killed between its copy and its rename
// left in the folder of the data file `data_path`: the hidden temporary copies
// (".tillwise.db.tmp-XXXXXX", ".tillwise.db.backup.tmp-XXXXXX") and the
// journal or log SQLite made beside one. Only regular files whose status last
// changed before `started`, so that a copy another running instance is making
// right now stays. Returns the paths removed; a file that cannot go is left.
QStringList remove_stale_temporaries(const QString& data_path, const QDateTime& started);

// Whole-file work on the data file: export, import with a safety copy.
// The store holds no connection between its operations, so nothing of ours has
// the file open while these run.
//
// Every failure is thrown: FileOperationError (safe_file_copy.h) for the file
// system, DatabaseError and its kinds for a file SQLite refuses or that cannot
// be set up. The data file is replaced only by an atomic rename of a finished,
// checked and set-up copy, so after any failure it is exactly as it was.
class DataFileMaintenance {
public:
    explicit DataFileMaintenance(Database& db);

    // Dated safety copies kept beside the latest one; the oldest go first.
    static constexpr int kDatedCopiesKept = 10;

    QString data_file_path() const;
    // The safety copy of a shared database, in the working directory (where
    // the data file is unless named otherwise): the shared data as a file.
    static constexpr const char* kServerSafetyCopyName = "tillwise-shared.db.backup";

    // The data file path followed by ".backup": the latest safety copy. On a
    // server, kServerSafetyCopyName in the working directory.
    QString safety_copy_path() const;
    // The folder the safety copies are in (the data file's).
    QString safety_copy_folder() const;
    // What the dated copies are called (a file name, in safety_copy_folder()),
    // for telling people where to find them: the safety copy's file name
    // followed by "-YYYYMMDD-HHMMSS"
    // ("tillwise.db.backup-YYYYMMDD-HHMMSS"); a second copy within the same
    // second gets "-2", "-3", ... after it.
    QString dated_copy_pattern() const;
    // The dated copies there are, full paths, oldest first.
    QStringList dated_copies() const;

    // When a crashed writer left a journal or write-ahead log beside the data
    // file, lets the store open and close the file once, which rolls the
    // journal back (or checkpoints the log) so that the file alone holds the
    // last committed state. Does nothing when there is neither.
    void settle_data_file();

    // A copy of the data file at `target` (see safe_file::copy_file_preserving).
    // On a server: the shared data as they are at one moment, written as a
    // new data file and renamed into place at `target` once complete.
    void export_to(const QString& target);

    // Puts a copy of `source` in the data file's place:
    //  1. refuse when `source` is the data file itself;
    //  2. settle the data file;
    //  3. copy `source` (with a journal or log it has beside it) to a
    //     temporary name in the data file's folder;
    //  4. check the temporary copy: not empty, SQLite's integrity check passes
    //     (DatabaseError with the report in details()), it holds our
    //     transactions table, rollback journal mode; let the store set it up
    //     (create, migrate, seed); then check its contents
    //     (DataFileContentError);
    //  5. safety copy of the data file, when it exists: at safety_copy_path()
    //     and at a new dated name, dropping dated copies beyond the last
    //     kDatedCopiesKept;
    //  6. drop any journal, log or shared-memory file beside the data file and
    //     rename the temporary copy over it.
    // A refused file changes no file at all: nothing is copied before it has
    // passed every check. Copying `source` before the safety copy is what
    // makes importing the previous safety copy itself restore it, rather than
    // import the data it was just overwritten with. Returns whether a safety
    // copy was made.
    //
    // On a server: steps 1 to 4 on a copy in the system's temporary folder,
    // then one transaction on the server: the tables are locked against
    // other writers (a role that may only read is refused here, before
    // anything is written), the shared data are written as the safety
    // copies (a new file at safety_copy_path() and a dated one beside it),
    // every table is emptied and the file's rows copied in (see
    // copy_store_tables). Any failure or a kill rolls all of it back: the
    // server is as it was.
    bool import_from(const QString& source);

private:
    // The latest safety copy and a new dated one; drops the oldest dated
    // copies beyond kDatedCopiesKept. With a server connection, the latest
    // is the shared data as that connection reads them.
    void make_safety_copies(sql::Connection* server = nullptr);
    void import_into_server(const QString& source);

    Database& db_;
};

} // namespace tillwise
