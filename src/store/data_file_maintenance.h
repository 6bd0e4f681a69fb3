#pragma once

#include <QString>

namespace tillwise {

class Database;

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

    QString data_file_path() const;
    // The data file path followed by ".backup".
    QString safety_copy_path() const;

    // When a crashed writer left a journal or write-ahead log beside the data
    // file, lets the store open and close the file once, which rolls the
    // journal back (or checkpoints the log) so that the file alone holds the
    // last committed state. Does nothing when there is neither.
    void settle_data_file();

    // A copy of the data file at `target` (see safe_file::copy_file_preserving).
    void export_to(const QString& target);

    // Puts a copy of `source` in the data file's place:
    //  1. settle the data file;
    //  2. copy `source` (with a journal or log it has beside it) to a
    //     temporary name in the data file's folder;
    //  3. safety copy of the data file, when it exists, at safety_copy_path();
    //  4. refuse when `source` is the data file itself;
    //  5. check the temporary copy: not empty, SQLite's integrity check passes,
    //     at least one of our tables, rollback journal mode; then let the store
    //     set it up (create, migrate, seed);
    //  6. drop any journal, log or shared-memory file beside the data file and
    //     rename the temporary copy over it.
    // Copying `source` before the safety copy is what makes importing the
    // previous safety copy itself restore it, rather than import the data it
    // was just overwritten with. Returns whether a safety copy was made.
    bool import_from(const QString& source);

private:
    Database& db_;
};

} // namespace tillwise
