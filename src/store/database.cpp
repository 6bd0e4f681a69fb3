#include "store/database.h"

#include "store/server_listener.h"
#include "store/server_schema.h"
#include "store/sql.h"
#include "store/sqlite_support.h"
#include "store/store_sql.h"
#include "util/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

namespace tillwise {

using store_detail::bind_text;
using store_detail::create_day_totals_triggers;
using store_detail::drop_day_totals_triggers;
using store_detail::translating;

namespace {

struct SeedCategory {
    const char* name;
    const char* type_scope;
};

constexpr SeedCategory kSeedCategories[] = {
    {"Plata", "income"},     {"Porez", "expense"},  {"Nabavka", "expense"}, {"Prodaja", "income"},
    {"Troškovi", "expense"}, {"Kirija", "expense"}, {"Gorivo", "expense"},  {"Ostalo", "both"},
};

void seed_categories(sql::Connection& connection)
{
    sql::Statement insert(connection, store_sql::kSeedCategory);
    for (const auto& seed : kSeedCategories) {
        insert.bind(1, seed.name);
        insert.bind(2, seed.type_scope);
        insert.exec();
        insert.reset();
    }
}

// What a new file or database starts with; what is there already stays.
void seed_defaults(sql::Connection& connection)
{
    seed_categories(connection);
    sql::Statement seed(connection, store_sql::kSeedSetting);
    const QString today = clock::today_text();
    const std::pair<const char*, QString> seeds[] = {
        {"current_balance", QStringLiteral("0")}, {"tracking_start_date", today},
        {"soon_days", QStringLiteral("3")},       {"ui_theme", QStringLiteral("light")},
        {"language", QStringLiteral("sr")},       {"default_currency", QStringLiteral("RSD")},
    };
    for (const auto& [key, value] : seeds) {
        seed.bind(1, key);
        bind_text(seed, 2, value);
        seed.exec();
        seed.reset();
    }
}

// The path as SQLite should see it. Debian's SQLite treats names starting
// with "file:" as URIs, and ":memory:" is no file at all; both must stay
// plain files in the working directory.
std::string sqlite_file_name(const QString& path)
{
    if (path.startsWith(QLatin1String("file:")) || path.startsWith(QLatin1Char(':'))) {
        return (QStringLiteral("./") + path).toStdString();
    }
    return path.toStdString();
}

bool table_exists(sql::Connection& connection, const std::string& name)
{
    sql::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, name);
    return query.step();
}

bool column_exists(sql::Connection& connection, const char* table, const char* column)
{
    sql::Statement query(connection, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    query.bind(1, table);
    query.bind(2, column);
    return query.step();
}

// Columns a newer program added to tables an older file already has.
void add_missing_columns(sql::Connection& connection)
{
    for (const auto& added : store_sql::kAddedColumns) {
        if (!column_exists(connection, added.table, added.column)) {
            connection.exec(std::string("ALTER TABLE ") + added.table + " ADD COLUMN " + added.column + " " +
                            added.declaration);
        }
    }
}

// Inside a write unit. Kept totals are only as good as the triggers that
// kept them: a file without their tables (older or imported), or one whose
// triggers went missing (a rebuilt transactions table drops them), gets them
// counted again from its rows before the triggers take over again.
void set_up_day_totals(sql::Connection& connection)
{
    for (const char* statement : store_sql::kRetiredTotals) {
        connection.exec(statement);
    }
    bool kept = store_detail::day_totals_kept(connection);
    for (const auto& table : store_sql::kDayTotalsTables) {
        kept = kept && table_exists(connection, table.name);
    }
    if (kept) {
        // Days kept without their years, or by triggers an earlier version
        // wrote, which keep the days only: this version's triggers, and the
        // years from the days, which is quick.
        if (!store_detail::totals_kept(connection) || !table_exists(connection, store_sql::kSettledYearsTable)) {
            drop_day_totals_triggers(connection);
            connection.exec(store_sql::kCreateSettledYears);
            connection.exec("DELETE FROM settled_years");
            connection.exec(store_sql::settled_years::kFromDays);
            create_day_totals_triggers(connection);
        }
        return;
    }
    // Counted in one statement, without the triggers adding each row again.
    drop_day_totals_triggers(connection);
    for (const auto& table : store_sql::kDayTotalsTables) {
        connection.exec(table.create);
    }
    connection.exec(store_sql::kCreateSettledYears);
    for (const std::string& statement : store_sql::kRebuildDayTotals) {
        connection.exec(statement);
    }
    create_day_totals_triggers(connection);
}

bool index_exists(sql::Connection& connection, const char* create)
{
    // "CREATE INDEX IF NOT EXISTS <name> ON ..."
    const std::string statement(create);
    const std::string head = "IF NOT EXISTS ";
    const std::size_t start = statement.find(head) + head.size();
    const std::string name = statement.substr(start, statement.find(' ', start) - start);
    sql::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    query.bind(1, name);
    return query.step();
}

// How long a look before the open waits for another program's write to end.
constexpr int kPeekBusyTimeoutMs = 1000;

std::unique_ptr<sql::Connection> open_to_peek(const QString& db_path)
{
    if (!QFileInfo(db_path).isFile()) {
        return nullptr;
    }
    return std::make_unique<sql::Connection>(std::make_unique<SQLite::Database>(
        sqlite_file_name(db_path), SQLite::OPEN_READONLY, kPeekBusyTimeoutMs));
}

} // namespace

bool Database::needs_preparation(const QString& db_path)
{
    try {
        const auto connection = open_to_peek(db_path);
        if (connection == nullptr || !table_exists(*connection, store_sql::kTransactionsTable)) {
            return false;
        }
        sql::Statement any_row(*connection, "SELECT EXISTS (SELECT 1 FROM transactions)");
        if (!any_row.step() || any_row.column(0).int32() == 0) {
            return false;
        }
        if (migrate_transactions_table(*connection) || !store_detail::day_totals_kept(*connection)) {
            return true;
        }
        for (const auto& table : store_sql::kDayTotalsTables) {
            if (!table_exists(*connection, table.name)) {
                return true;
            }
        }
        const auto all_there = [&](const auto& indexes) {
            return std::all_of(std::begin(indexes), std::end(indexes),
                               [&](const char* index) { return index_exists(*connection, index); });
        };
        return !all_there(store_sql::kCreateIndexes) || !all_there(store_sql::kCreateReadIndexes);
    } catch (const std::exception&) {
        // Opening it for real says what is wrong with it.
        return false;
    }
}

QString Database::peek_setting(const QString& db_path, const QString& key, const QString& default_value)
{
    try {
        const auto connection = open_to_peek(db_path);
        if (connection == nullptr || !table_exists(*connection, "settings")) {
            return default_value;
        }
        return store_detail::read_setting(*connection, key).value_or(default_value);
    } catch (const std::exception&) {
        return default_value;
    }
}

bool Database::is_server_target(const QString& target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.startsWith(QLatin1String("postgresql://")) || trimmed.startsWith(QLatin1String("postgres://"))) {
        return true;
    }
    // "host=... dbname=...": a keyword, an equals sign, and no path separator
    // before it (a file may well be called "a=b.db", but then it has no
    // keyword libpq knows).
    static const char* const kKeywords[] = {"host",     "hostaddr", "port",        "dbname",   "user",
                                            "service",  "sslmode",  "application_name", "passfile",
                                            "options",  "connect_timeout"};
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return false;
    }
    const QString keyword = trimmed.left(equals).trimmed();
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&](const char* known) { return keyword == QLatin1String(known); });
}

QString Database::target_name(const QString& target)
{
    if (!is_server_target(target)) {
        return QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
    }
    char* failure = nullptr;
    PQconninfoOption* options = PQconninfoParse(target.trimmed().toUtf8().constData(), &failure);
    if (options == nullptr) {
        PQfreemem(failure);
        return QStringLiteral("PostgreSQL");
    }
    QString user, host, port, database;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        const QString value = option->val != nullptr ? QString::fromUtf8(option->val) : QString();
        const std::string keyword = option->keyword;
        if (keyword == "user") {
            user = value;
        } else if (keyword == "host" || (keyword == "hostaddr" && host.isEmpty())) {
            host = value;
        } else if (keyword == "port") {
            port = value;
        } else if (keyword == "dbname") {
            database = value;
        } else if (keyword == "service" && database.isEmpty() && !value.isEmpty()) {
            database = QStringLiteral("service ") + value;
        }
    }
    PQconninfoFree(options);
    QString name = user.isEmpty() ? QString() : user + QLatin1Char('@');
    name += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (!port.isEmpty()) {
        name += QLatin1Char(':') + port;
    }
    return name + QLatin1Char('/') + database;
}

Database::Database(QString db_path, int busy_timeout_ms)
    : db_path_(std::move(db_path)), busy_timeout_ms_(busy_timeout_ms), on_server_(is_server_target(db_path_)),
      data_file_(std::make_unique<DataFile>())
{
    if (on_server_) {
        init_server_database();
    } else {
        init_database();
    }
}

long long Database::total_changes(sql::Connection& connection)
{
    return connection.total_changes();
}

void Database::announce_if_changed(sql::Connection& connection, long long changes_before) const
{
    if (total_changes(connection) == changes_before) {
        return;
    }
    // A batch holds the announcement until after this connection is closed;
    // otherwise the refresh it causes may read on it (see SharedRead).
    struct Announcing {
        sql::Connection*& slot;
        sql::Connection* before;
        ~Announcing() { slot = before; }
    } announcing{announcing_, announcing_};
    announcing_ = &connection;
    data_file_->committed();
}

Database::~Database()
{
    wait_for_catch_up();
}

Database::Connection::Connection(std::unique_ptr<sql::Connection> owned)
    : owned_(std::move(owned)), connection_(owned_.get())
{
}

Database::Connection::Connection(sql::Connection& shared) : connection_(&shared) {}

Database::Connection::Connection(Connection&&) noexcept = default;

Database::Connection::~Connection() = default;

Database::SharedRead::SharedRead(const Database& db) : db_(db)
{
    db_.wait_for_catch_up();
    if (db_.shared_read_ != nullptr) {
        return;
    }
    std::unique_ptr<sql::Connection> opened;
    sql::Connection* connection = db_.announcing_;
    if (connection == nullptr && db_.on_server_) {
        connection = &db_.server_session();
    }
    if (connection == nullptr) {
        opened = db_.open_connection();
        connection = opened.get();
    }
    if (connection->dialect() == sql::Dialect::postgresql) {
        // One snapshot for every question of the refresh, and no write.
        translating([&] { connection->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); });
        borrowed_ = true;
        db_.shared_read_ = connection;
        outermost_ = true;
        return;
    }
    translating([&] {
        connection->exec("PRAGMA query_only = ON");
        try {
            connection->exec("BEGIN");
        } catch (...) {
            connection->sqlite().tryExec("PRAGMA query_only = OFF");
            throw;
        }
    });
    borrowed_ = opened == nullptr;
    db_.shared_read_ = connection;
    db_.shared_read_owned_ = std::move(opened);
    outermost_ = true;
}

Database::SharedRead::~SharedRead()
{
    if (!outermost_) {
        return;
    }
    // Nothing was written: ending the read only lets go of the file's lock,
    // and closing the connection does that too if this fails.
    store_detail::roll_back_quietly(*db_.shared_read_);
    if (borrowed_ && db_.shared_read_->dialect() == sql::Dialect::sqlite) {
        // The write's own operation may go on writing on it.
        db_.shared_read_->sqlite().tryExec("PRAGMA query_only = OFF");
    }
    db_.shared_read_ = nullptr;
    db_.shared_read_owned_.reset();
}

Database::Connection Database::get_connection() const
{
    wait_for_catch_up();
    if (shared_read_ != nullptr) {
        return Connection(*shared_read_);
    }
    if (on_server_) {
        listen_to_others();
        return Connection(server_session());
    }
    return Connection(open_connection());
}

sql::Connection& Database::server_session() const
{
    if (server_session_ == nullptr || !server_session_->usable()) {
        server_session_.reset();
        server_session_ = open_connection();
    }
    return *server_session_;
}

std::unique_ptr<sql::Connection> Database::open_connection() const
{
    ++connections_opened_;
    if (on_server_) {
        return translating([&] { return sql::Connection::connect_postgresql(db_path_.toStdString()); });
    }
    return translating([&] {
        auto connection = std::make_unique<SQLite::Database>(
            sqlite_file_name(db_path_), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busy_timeout_ms_);
        connection->exec("PRAGMA busy_timeout = " + std::to_string(busy_timeout_ms_));
        connection->exec("PRAGMA foreign_keys = ON");
        // Every insert or update fires the day-total triggers, so each gets a
        // statement journal; once one outgrows SQLite's small buffer they all
        // go through a temporary file, thousands of writes for a batch of
        // inserts. In memory they cost nothing. A statement journal only
        // undoes a failed statement inside its transaction; the rollback
        // journal that survives a crash stays beside the file as before.
        connection->exec("PRAGMA temp_store = MEMORY");
        return std::make_unique<sql::Connection>(std::move(connection));
    });
}

void Database::init_database()
{
    auto connection = get_connection();
    translating([&] {
        store_detail::write_unit(*connection, [&] {
            for (const auto& table : store_sql::kTables) {
                connection->exec(table.create);
            }
            add_missing_columns(*connection);
        });
        if (migrate_transactions_table(*connection)) {
            perform_migration(*connection);
        }
        store_detail::write_unit(*connection, [&] {
            for (const char* index : store_sql::kCreateIndexes) {
                connection->exec(index);
            }
            for (const char* trigger : store_sql::kCreateTriggers) {
                connection->exec(trigger);
            }
            connection->exec(store_sql::kDropDanglingPaymentLinks);
            for (const char* index : store_sql::kCreateReadIndexes) {
                connection->exec(index);
            }
            set_up_day_totals(*connection);
            seed_defaults(*connection);
        });
    });
}

void Database::init_server_database()
{
    instance_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto connection = get_connection();
    translating([&] {
        create_server_schema(*connection);
        sql::Statement may_write(*connection, "SELECT has_table_privilege('transactions', 'INSERT') AND "
                                              "has_table_privilege('transactions', 'UPDATE')");
        read_only_ = !may_write.step() || may_write.column(0).int64() == 0;
        if (!read_only_) {
            store_detail::write_unit(*connection, [&] { seed_defaults(*connection); });
        }
    });
    listen_to_others();
}

void Database::listen_to_others() const
{
    if (listener_ != nullptr && listener_->listening()) {
        return;
    }
    listener_.reset();
    try {
        listener_ = std::make_unique<ServerListener>(db_path_.toStdString(), QString::fromLatin1(kChangeChannel));
    } catch (const sql::ServerError&) {
        // The server is out of reach: the action that follows says so, and
        // the next one after that listens again.
        return;
    }
    QObject::connect(listener_.get(), &ServerListener::notified, data_file_.get(), [this](const QString& payload) {
        if (payload == instance_ || others_pending_) {
            return;
        }
        // The changes of one action of another program come in a few
        // commits, moments apart: they make one change here.
        others_pending_ = true;
        QTimer::singleShot(kOthersChangesGatherMs, data_file_.get(), [this] {
            others_pending_ = false;
            data_file_->committed();
        });
    });
}

void Database::tell_others_if_changed(sql::Connection& connection, long long changes_before) const
{
    if (total_changes(connection) != changes_before) {
        tell_others(connection);
    }
}

void Database::tell_others(sql::Connection& connection) const
{
    if (connection.dialect() != sql::Dialect::postgresql) {
        return;
    }
    sql::Statement notify(connection, "SELECT pg_notify(?, ?)");
    notify.bind(1, std::string(kChangeChannel));
    bind_text(notify, 2, instance_);
    notify.step();
}

void Database::refuse_if_read_only() const
{
    if (read_only_) {
        throw OperationalError("this role may only read the shared database", 8, 8, {}, "25006");
    }
}

bool Database::migrate_transactions_table(sql::Connection& connection)
{
    return translating([&] {
        sql::Statement query(connection,
                                "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'transactions'");
        if (!query.step()) {
            return false;
        }
        const sql::Column definition = query.column(0);
        if (definition.is_null()) {
            return false;
        }
        const char* bytes = definition.text();
        const QString text = QString::fromUtf8(bytes, definition.bytes());
        return !text.isEmpty() && !text.toUpper().contains(QLatin1String("RECEIVED"));
    });
}

void Database::perform_migration(sql::Connection& connection)
{
    translating([&] {
        // Foreign keys can only be switched outside a transaction. They stay off
        // for the copy back, so rows that an older program left pointing at a
        // removed partner or category are kept rather than refused halfway.
        connection.exec("PRAGMA foreign_keys = OFF");
        try {
            store_detail::write_unit(connection, [&] {
                // A table of this name left behind by an interrupted migration
                // of another program is not ours to trust or to destroy: it
                // stays as it is, and the copy goes to a free name beside it.
                std::string backup = "transactions_backup";
                for (int n = 1; table_exists(connection, backup); ++n) {
                    backup = "transactions_backup_" + std::to_string(n);
                }
                const std::string quoted = "\"" + backup + "\"";

                // Dropping an AUTOINCREMENT table forgets its high-water mark;
                // keep it so that ids of deleted rows are never handed out again.
                std::optional<std::int64_t> sequence;
                if (table_exists(connection, "sqlite_sequence")) {
                    sql::Statement read(connection, "SELECT seq FROM sqlite_sequence WHERE name = 'transactions'");
                    if (read.step() && !read.column(0).is_null()) {
                        sequence = read.column(0).int64();
                    }
                }

                connection.exec("CREATE TABLE " + quoted + " AS SELECT * FROM transactions");
                connection.exec("DROP TABLE IF EXISTS transactions");
                connection.exec(store_sql::kCreateTransactions);
                connection.exec("INSERT INTO transactions (id, due_date, direction, amount, currency, partner_id, "
                                "category_id, description, status, paid_date, note, created_at, updated_at) "
                                "SELECT id, due_date, direction, amount, currency, partner_id, category_id, "
                                "description, status, paid_date, note, created_at, updated_at FROM " +
                                quoted);
                connection.exec("DROP TABLE IF EXISTS " + quoted);

                if (sequence) {
                    sql::Statement keep(connection,
                                           "UPDATE sqlite_sequence SET seq = MAX(seq, ?1) WHERE name = 'transactions'");
                    keep.bind(1, static_cast<int64_t>(*sequence));
                    if (keep.exec() == 0) {
                        sql::Statement insert(connection,
                                                 "INSERT INTO sqlite_sequence (name, seq) VALUES ('transactions', ?1)");
                        insert.bind(1, static_cast<int64_t>(*sequence));
                        insert.exec();
                    }
                }
            });
        } catch (...) {
            // The unit is already rolled back; put the connection back as it was
            // without letting a second failure hide the first.
            sqlite3_exec(connection.sqlite().getHandle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
            throw;
        }
        connection.exec("PRAGMA foreign_keys = ON");
    });
}

QString Database::get_setting(const QString& key, const QString& default_value) const
{
    auto connection = get_connection();
    return translating([&] { return store_detail::read_setting(*connection, key, default_value); });
}

void Database::set_setting(const QString& key, const QString& value)
{
    auto connection = get_connection();
    translating([&] {
        store_detail::write_unit(*connection, [&] {
            sql::Statement replace(*connection, store_sql::kReplaceSetting);
            bind_text(replace, 1, key);
            bind_text(replace, 2, value);
            replace.exec();
        });
    });
}

void Database::sweep(sql::Connection& connection, std::initializer_list<const char*> statements)
{
    const QString today = clock::today_text();
    sql::Statement now(connection,
                       store_detail::pick(connection, store_sql::kSelectNowStamp, store_sql::kServerSelectNowStamp));
    now.step();
    const std::string stamp = now.column(0).string();
    for (const char* sql : statements) {
        sql::Statement statement(connection, sql);
        bind_text(statement, 1, today);
        statement.bind(2, stamp);
        statement.exec();
    }
}

void Database::update_overdue_status()
{
    auto connection = get_connection();
    translating([&] {
        write_unit(*connection, [&] {
            store_detail::take_start_up_lock(*connection);
            sweep(*connection, {store_sql::kOverdueRenew, store_sql::kOverdueMark});
        });
    });
}

void Database::renew_overdue()
{
    if (read_only_) {
        return;
    }
    auto connection = get_connection();
    // Fresh stamps change nothing a page shows: nothing to announce.
    translating(
        [&] {
            store_detail::write_unit(*connection, [&] {
                store_detail::take_start_up_lock(*connection);
                sweep(*connection, {store_sql::kOverdueRenew});
            });
        });
}

void Database::clear_all_user_data()
{
    const QString today = clock::today_text();
    auto connection = get_connection();
    // What a new file starts with, but for the choices of language, theme,
    // currency and "soon" days, which stay.
    const auto reseed = [&] {
        seed_categories(*connection);
        sql::Statement replace(*connection, store_sql::kReplaceSetting);
        const std::pair<const char*, QString> restarted[] = {
            {"current_balance", QStringLiteral("0")},
            {"tracking_start_date", today},
        };
        for (const auto& [key, value] : restarted) {
            replace.bind(1, key);
            bind_text(replace, 2, value);
            replace.exec();
            replace.reset();
        }
    };
    if (on_server_) {
        translating([&] {
            write_unit(*connection, [&] {
                // All at once, so no row trigger and no foreign key has to look
                // at what goes anyway; ids go on counting, as in the file.
                connection->exec("TRUNCATE statement_touched, statement_lines, statement_imports, payment_parts, "
                                 "transaction_versions, recurring_occurrences, recurring_series, transactions, "
                                 "partners, categories, balance_snapshots, " +
                                 std::string(kServerSettledDays));
                reseed();
            });
        });
        return;
    }
    translating([&] {
        // Off for this connection only, and only possible outside a transaction.
        connection->exec("PRAGMA foreign_keys = OFF");
        write_unit(*connection, [&] {
            connection->exec("DELETE FROM statement_touched");
            connection->exec("DELETE FROM statement_lines");
            connection->exec("DELETE FROM statement_imports");
            connection->exec("DELETE FROM payment_parts");
            connection->exec("DELETE FROM transaction_versions");
            // Nothing left for the delete triggers of these two to do, and
            // any delete trigger stops SQLite from emptying the table at once.
            connection->exec("DROP TRIGGER IF EXISTS transaction_version_delete");
            connection->exec("DROP TRIGGER IF EXISTS payment_parts_delete");
            connection->exec("DELETE FROM recurring_occurrences");
            connection->exec("DELETE FROM recurring_series");
            // With the triggers in place every deleted row would take itself
            // off its days; without them SQLite empties the table at once.
            // They are back before the unit commits, so no other writer ever
            // sees the file without them.
            drop_day_totals_triggers(*connection);
            connection->exec("DELETE FROM transactions");
            for (const auto& table : store_sql::kDayTotalsTables) {
                connection->exec(std::string("DELETE FROM ") + table.name);
            }
            connection->exec("DELETE FROM settled_years");
            create_day_totals_triggers(*connection);
            connection->exec(store_sql::kForgetTransactionVersion);
            connection->exec(store_sql::kDeletePaymentLinks);
            connection->exec("DELETE FROM partners");
            connection->exec("DELETE FROM categories");
            connection->exec("DELETE FROM balance_snapshots");
            reseed();
        });
    });
}

} // namespace tillwise
