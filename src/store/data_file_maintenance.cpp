#include "store/data_file_maintenance.h"

#include "store/database.h"
#include "store/errors.h"
#include "store/safe_file_copy.h"
#include "store/server_schema.h"
#include "store/server_transfer.h"
#include "store/sql.h"
#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tillwise {
namespace {

// The files SQLite keeps beside a database while it writes. A rollback journal
// or a write-ahead log found beside a database is applied to whatever file
// bears that database's name the next time it is opened.
constexpr std::array<const char*, 2> kRecoveryCompanions{"-journal", "-wal"};
constexpr std::array<const char*, 3> kAllCompanions{"-journal", "-wal", "-shm"};

constexpr const char* kNotOurFile = "not a Tillwise data file: it holds no transactions table";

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

// The data file keeps its own permission bits and owner across an import: the
// chosen file's (world-readable in a shared folder, say) would otherwise pass
// to the user's data. With no data file yet, the copy keeps its own. The
// owner is set where the system lets us; only root may give a file away.
void take_mode_and_owner(const QString& data, const QString& copy)
{
    struct stat info {};
    if (::stat(QFile::encodeName(data).constData(), &info) != 0) {
        return;
    }
    const QByteArray name = QFile::encodeName(copy);
    if (::chmod(name.constData(), info.st_mode & 07777) != 0) {
        throw FileOperationError(std::string(std::strerror(errno)) + ": " + copy.toStdString(), errno);
    }
    struct stat mine {};
    if (::stat(name.constData(), &mine) == 0 && (mine.st_uid != info.st_uid || mine.st_gid != info.st_gid) &&
        ::chown(name.constData(), info.st_uid, info.st_gid) != 0) {
        // Not ours to give: at least the group, which a member may set.
        [[maybe_unused]] const int ignored = ::chown(name.constData(), static_cast<uid_t>(-1), info.st_gid);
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
        std::string report;
        while (check.executeStep()) {
            report += check.getColumn(0).getString() + "\n";
        }
        check.reset();
        if (report != "ok\n") {
            // The report can run to a hundred lines: it goes with the error
            // for a details area, never into the message itself.
            throw DatabaseError("database disk image is malformed", SQLITE_CORRUPT, SQLITE_CORRUPT, report);
        }
        // Another program's sound database would be set up as an empty data
        // file beside its own tables and take the place of every record. Our
        // files always hold the transactions table; a file with settings or
        // partners alone is no data file of ours either, and taking it in
        // would silently replace every record with nothing.
        SQLite::Statement ours(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        ours.bind(1, store_sql::kTransactionsTable);
        if (!ours.executeStep()) {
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

// A copy of `source` beside `final_path` that has passed every check an import
// makes (see DataFileMaintenance::import_from, steps 3 and 4).
std::unique_ptr<StagedCopy> checked_copy(const QString& source, const QString& final_path, int busy_timeout_ms)
{
    auto staged = std::make_unique<StagedCopy>(safe_file::copy_to_temporary_beside(source, final_path));
    const QString source_file = safe_file::resolve_final_path(source);
    for (const char* suffix : kRecoveryCompanions) {
        // A journal or log beside the chosen file holds part of its state; it
        // goes with the copy so that opening the copy applies it.
        if (safe_file::exists(with_suffix(source_file, suffix))) {
            safe_file::copy_to_new_file(with_suffix(source_file, suffix), with_suffix(staged->path(), suffix));
        }
    }

    grant_owner_read_write(staged->path());
    check_database_file(staged->path());
    {
        // Checked once set up: an older file's rows are judged as the
        // migrated file holds them, and the seeded settings are in place.
        Database set_up(staged->path(), busy_timeout_ms);
        set_up.check_contents();
    }
    staged->discard_companions();
    return staged;
}

// The tables an import on a server replaces, all at once: no row trigger
// and no foreign key has to look at rows that go anyway.
std::string tables_list()
{
    std::string names;
    for (const auto& table : store_sql::kTables) {
        names += (names.empty() ? "" : ", ") + std::string(table.name);
    }
    return names;
}

// "-YYYYMMDD-HHMMSS", then "-2", "-3", ... for more copies within one second.
const QRegularExpression& dated_suffix()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^-(\d{8}-\d{6})(?:-([2-9]|[1-9]\d{1,8}))?$)"));
    return pattern;
}

struct DatedCopy {
    QString name;
    QString stamp;
    int sequence;
};

// Only names of exactly our form count: any other file in the folder is never
// listed, let alone removed.
std::vector<DatedCopy> dated_copies_in(const QString& folder, const QString& safety_name)
{
    std::vector<DatedCopy> found;
    const QStringList names =
        QDir(folder).entryList({safety_name + QStringLiteral("-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const auto match = dated_suffix().match(name.mid(safety_name.size()));
        if (match.hasMatch()) {
            const QString sequence = match.captured(2);
            found.push_back({name, match.captured(1), sequence.isEmpty() ? 1 : sequence.toInt()});
        }
    }
    std::sort(found.begin(), found.end(), [](const DatedCopy& a, const DatedCopy& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.sequence < b.sequence;
    });
    return found;
}

} // namespace

DataFileMaintenance::DataFileMaintenance(Database& db) : db_(db) {}

QString DataFileMaintenance::data_file_path() const
{
    return db_.db_path();
}

QString DataFileMaintenance::safety_copy_path() const
{
    if (db_.on_server()) {
        return QDir::current().absoluteFilePath(QLatin1String(kServerSafetyCopyName));
    }
    return db_.db_path() + QStringLiteral(".backup");
}

QString DataFileMaintenance::safety_copy_folder() const
{
    return QFileInfo(safety_copy_path()).absolutePath();
}

QString DataFileMaintenance::dated_copy_pattern() const
{
    return QFileInfo(safety_copy_path()).fileName() + QStringLiteral("-YYYYMMDD-HHMMSS");
}

QStringList DataFileMaintenance::dated_copies() const
{
    const QString folder = safety_copy_folder();
    QStringList paths;
    for (const DatedCopy& copy : dated_copies_in(folder, QFileInfo(safety_copy_path()).fileName())) {
        paths << QDir(folder).filePath(copy.name);
    }
    return paths;
}

void DataFileMaintenance::make_safety_copies(sql::Connection* server)
{
    if (server != nullptr) {
        write_data_file_from(*server, safety_copy_path(), db_.busy_timeout_ms());
    } else {
        safe_file::copy_file_preserving(db_.db_path(), safety_copy_path());
    }

    const QString folder = safety_copy_folder();
    const QString safety_name = QFileInfo(safety_copy_path()).fileName();
    const QString base = safety_name + QLatin1Char('-') + clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The copy is created exclusively, so a name taken meanwhile (a second
    // import within the same second) moves on to the next number.
    for (int sequence = 1;; ++sequence) {
        const QString name = sequence == 1 ? base : base + QLatin1Char('-') + QString::number(sequence);
        try {
            safe_file::copy_to_new_file(safety_copy_path(), QDir(folder).filePath(name));
            break;
        } catch (const FileOperationError& error) {
            if (error.error_number() != EEXIST || sequence >= 1000) {
                throw;
            }
        }
    }

    std::vector<DatedCopy> copies = dated_copies_in(folder, safety_name);
    const std::size_t kept = static_cast<std::size_t>(kDatedCopiesKept);
    for (std::size_t i = 0; copies.size() > kept && i < copies.size() - kept; ++i) {
        // An old copy that cannot go is no reason to refuse the import.
        safe_file::discard(QDir(folder).filePath(copies[i].name));
    }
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
    if (db_.on_server()) {
        auto connection = db_.get_connection();
        store_detail::translating([&] {
            // One state of the shared data, however long the copy takes.
            connection->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            try {
                write_data_file_from(*connection, target, db_.busy_timeout_ms());
            } catch (...) {
                store_detail::roll_back_quietly(*connection);
                throw;
            }
            connection->exec("COMMIT");
        });
        return;
    }
    settle_data_file();
    safe_file::copy_file_preserving(db_.db_path(), target);
}

bool DataFileMaintenance::import_from(const QString& source)
{
    if (db_.on_server()) {
        import_into_server(source);
        return true;
    }
    const QString data = safe_file::resolve_final_path(db_.db_path());
    if (safe_file::same_file(source, data)) {
        throw FileOperationError(
            (source + QStringLiteral(" and ") + db_.db_path() + QStringLiteral(" are the same file")).toStdString());
    }

    settle_data_file();

    const auto staged = checked_copy(source, data, db_.busy_timeout_ms());

    // Only now that the chosen file has passed every check: a refused import
    // leaves every file as it was, the safety copies included.
    bool made_safety_copy = false;
    if (safe_file::exists(db_.db_path())) {
        make_safety_copies();
        made_safety_copy = true;
    }

    // With the old file's journal or log left beside the new file, the next
    // open would apply them to it. The data file was settled above, so what is
    // left there holds nothing still needed.
    for (const char* suffix : kAllCompanions) {
        safe_file::remove_if_exists(with_suffix(data, suffix));
    }
    take_mode_and_owner(data, staged->path());
    safe_file::rename_into_place(staged->path(), data);
    staged->placed();
    // Every page now shows another file's data.
    db_.data_file().committed();
    return made_safety_copy;
}

void DataFileMaintenance::import_into_server(const QString& source)
{
    db_.refuse_if_read_only();
    const auto staged =
        checked_copy(source, QDir::temp().filePath(QStringLiteral("tillwise-import.db")), db_.busy_timeout_ms());
    sql::Connection file(std::make_unique<SQLite::Database>(QFile::encodeName(staged->path()).toStdString(),
                                                            SQLite::OPEN_READONLY, db_.busy_timeout_ms()));
    auto server = db_.get_connection();
    store_detail::translating([&] {
        store_detail::write_unit(*server, [&] {
            // Nobody writes from here to the commit, while everyone may still
            // read; a role that may only read is refused here, before
            // anything is written, the safety copy included.
            server->exec("LOCK TABLE " + tables_list() + " IN EXCLUSIVE MODE");
            make_safety_copies(&*server);
            server->exec("TRUNCATE " + tables_list());
            fill_server_tables_in_bulk(*server, [&] { copy_store_tables(file, *server); });
            db_.tell_others(*server);
        });
    });
    db_.data_file().committed();
}

void refuse_foreign_database(const QString& path)
{
    if (!safe_file::exists(path) || safe_file::file_size(path) == 0) {
        return;
    }
    std::vector<std::string> tables;
    try {
        SQLite::Database connection(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(connection,
                                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                "ESCAPE '\\'");
        while (query.executeStep()) {
            tables.push_back(query.getColumn(0).getString());
        }
    } catch (const SQLite::Exception&) {
        return;
    }
    if (tables.empty()) {
        return;
    }
    for (const std::string& table : tables) {
        for (const auto& ours : store_sql::kTables) {
            if (table == ours.name) {
                return;
            }
        }
    }
    throw ForeignDatabaseError("another program's database: it holds tables, none of Tillwise's", SQLITE_NOTADB,
                               SQLITE_NOTADB);
}

QStringList remove_stale_temporaries(const QString& data_path, const QDateTime& started)
{
    const QFileInfo data(safe_file::resolve_final_path(data_path));
    const QString name = QRegularExpression::escape(data.fileName());
    // The names safe_file::copy_to_temporary_beside makes (mkstemp's six
    // letters or digits), for the data file and its safety copy.
    const QRegularExpression ours(QStringLiteral("^\\.%1(\\.backup)?\\.tmp-[A-Za-z0-9]{6}(-journal|-wal|-shm)?$").arg(name));
    QStringList removed;
    const QDir folder = data.dir();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(entry.fileName()).hasMatch() || entry.isSymLink() || !entry.isFile()) {
            continue;
        }
        // The status change time, not the modification time: a copy carries
        // the times of the file it copies.
        if (entry.metadataChangeTime() >= started) {
            continue;
        }
        if (QFile::remove(entry.filePath())) {
            removed << entry.filePath();
        }
    }
    return removed;
}

} // namespace tillwise
