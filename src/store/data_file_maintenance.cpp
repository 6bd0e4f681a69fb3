#include "store/data_file_maintenance.h"

#include "store/database.h"
#include "store/errors.h"
#include "store/store_sql.h"
#include "store/safe_file_copy.h"

#include <QFile>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace tillwise {
namespace {

// The files SQLite keeps beside a database while it writes. A rollback journal
// or a write-ahead log found beside a database is applied to whatever file
// bears that database's name the next time it is opened.
constexpr std::array<const char*, 2> kRecoveryCompanions{"-journal", "-wal"};
constexpr std::array<const char*, 3> kAllCompanions{"-journal", "-wal", "-shm"};

constexpr const char* kNotOurFile = "not a Tillwise data file: it holds none of its tables";

QString with_suffix(const QString& path, const char* suffix)
{
    return path + QLatin1String(suffix);
}

// The imported copy is about to become the data file, which the program must be
// able to write; a backup kept read-only must not make it a read-only store.
void grant_owner_read_write(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        throw FileOperationError(std::string(std::strerror(errno)) + ": " + path.toStdString(), errno);
    }
    const mode_t wanted = (info.st_mode & 07777) | S_IRUSR | S_IWUSR;
    if (wanted != (info.st_mode & 07777) && ::chmod(name.constData(), wanted) != 0) {
        throw FileOperationError(std::string(std::strerror(errno)) + ": " + path.toStdString(), errno);
    }
}

// Opens the copy as SQLite would the data file: a journal or log that came with
// it is applied first. Then the whole file is read by SQLite's integrity check,
// so a damaged or truncated file is refused here and not after it has become
// the data file. Leaves the copy in rollback journal mode, so that once closed
// it is complete in itself and needs no file beside it.
void check_database_file(const QString& path)
{
    if (safe_file::file_size(path) == 0) {
        // SQLite would take an empty file for an empty database, and the
        // import would silently replace every record with nothing.
        throw DatabaseError("file is empty, not a database", SQLITE_NOTADB, SQLITE_NOTADB);
    }
    try {
        SQLite::Database connection(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement check(connection, "PRAGMA integrity_check");
        std::string verdict;
        if (check.executeStep()) {
            verdict = check.getColumn(0).getString();
        }
        check.reset();
        if (verdict != "ok") {
            throw DatabaseError("database disk image is malformed (" + verdict + ")", SQLITE_CORRUPT, SQLITE_CORRUPT);
        }
        // Another program's sound database would be set up as an empty data
        // file beside its own tables and take the place of every record; a
        // file without a single table of ours is not one of our files.
        SQLite::Statement ours(connection, "SELECT name FROM sqlite_master WHERE type = 'table'");
        bool holds_ours = false;
        while (!holds_ours && ours.executeStep()) {
            const std::string name = ours.getColumn(0).getString();
            for (const auto& table : store_sql::kTables) {
                holds_ours = holds_ours || name == table.name;
            }
        }
        if (!holds_ours) {
            throw DatabaseError(kNotOurFile, SQLITE_NOTADB, SQLITE_NOTADB);
        }
        ours.reset();
        SQLite::Statement mode(connection, "PRAGMA journal_mode = DELETE");
        if (!mode.executeStep() || mode.getColumn(0).getString() != "delete") {
            throw DatabaseError("cannot leave write-ahead log mode", SQLITE_BUSY, SQLITE_BUSY);
        }
    } catch (const SQLite::Exception& error) {
        throw DatabaseError(error.what(), error.getErrorCode(), error.getExtendedErrorCode());
    }
}

// The temporary copy of an import and the files SQLite may have made beside
// it; all gone when the import ends, however it ends.
class StagedCopy {
public:
    explicit StagedCopy(QString path) : path_(std::move(path)) {}
    ~StagedCopy()
    {
        discard_companions();
        if (!placed_) {
            safe_file::discard(path_);
        }
    }
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    const QString& path() const { return path_; }
    void discard_companions() noexcept
    {
        for (const char* suffix : kAllCompanions) {
            safe_file::discard(with_suffix(path_, suffix));
        }
    }
    void placed() { placed_ = true; }

private:
    QString path_;
    bool placed_ = false;
};

} // namespace

DataFileMaintenance::DataFileMaintenance(Database& db) : db_(db) {}

QString DataFileMaintenance::data_file_path() const
{
    return db_.db_path();
}

QString DataFileMaintenance::safety_copy_path() const
{
    return db_.db_path() + QStringLiteral(".backup");
}

void DataFileMaintenance::settle_data_file()
{
    // SQLite names the journal after the file a link leads to.
    const QString data = safe_file::resolve_final_path(db_.db_path());
    if (!safe_file::exists(data)) {
        return;
    }
    bool unsettled = false;
    for (const char* suffix : kRecoveryCompanions) {
        unsettled = unsettled || safe_file::exists(with_suffix(data, suffix));
    }
    if (unsettled) {
        // Any read through the store opens a connection, which rolls back a
        // hot journal, and closes it, which checkpoints and removes a log.
        db_.get_setting(QStringLiteral("language"));
    }
}

void DataFileMaintenance::export_to(const QString& target)
{
    settle_data_file();
    safe_file::copy_file_preserving(db_.db_path(), target);
}

bool DataFileMaintenance::import_from(const QString& source)
{
    const QString data = safe_file::resolve_final_path(db_.db_path());
    const bool source_is_data_file = safe_file::same_file(source, data);

    settle_data_file();

    StagedCopy staged(safe_file::copy_to_temporary_beside(source, data));
    const QString source_file = safe_file::resolve_final_path(source);
    for (const char* suffix : kRecoveryCompanions) {
        // A journal or log beside the chosen file holds part of its state; it
        // goes with the copy so that opening the copy applies it.
        if (safe_file::exists(with_suffix(source_file, suffix))) {
            safe_file::copy_to_new_file(with_suffix(source_file, suffix), with_suffix(staged.path(), suffix));
        }
    }

    bool made_safety_copy = false;
    if (safe_file::exists(db_.db_path())) {
        safe_file::copy_file_preserving(db_.db_path(), safety_copy_path());
        made_safety_copy = true;
    }
    if (source_is_data_file) {
        throw FileOperationError(
            (source + QStringLiteral(" and ") + db_.db_path() + QStringLiteral(" are the same file")).toStdString());
    }

    grant_owner_read_write(staged.path());
    check_database_file(staged.path());
    {
        Database set_up(staged.path(), db_.busy_timeout_ms());
    }
    staged.discard_companions();

    // With the old file's journal or log left beside the new file, the next
    // open would apply them to it. The data file was settled above, so what is
    // left there holds nothing still needed.
    for (const char* suffix : kAllCompanions) {
        safe_file::remove_if_exists(with_suffix(data, suffix));
    }
    safe_file::rename_into_place(staged.path(), data);
    staged.placed();
    return made_safety_copy;
}

} // namespace tillwise
