/*
 * Puts two database back ends behind one interface. A Connection holds either an SQLite database
 * (owned or lent) or a PostgreSQL session, and each operation branches on which pointer is set.
 * Statement prepares on whichever its connection holds, then binds, steps and resets through the
 * same branch. Column reads one field of its statement's current row, so its values are meaningful
 * only after step() has returned true and until the next step or reset. SQLite result codes become
 * SQLite::Exception, built from the statement's own connection.
 */
#include "store/sql.h"

#include "store/errors.h"
#include "store/sql_postgresql.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace tillwise::sql {

ServerError::ServerError(std::string sqlstate, const std::string& message)
    : std::runtime_error(message), sqlstate_(std::move(sqlstate))
{
}

bool ServerError::connection_lost() const
{
    // An empty SQLSTATE counts as a lost connection, because a failure that carries no state from
    // the server is treated as no answer from it.
    return sqlstate_.empty() || DatabaseError::sqlstate_means_connection_lost(sqlstate_);
}

// --- connection ------------------------------------------------------------------

Connection::Connection(std::unique_ptr<SQLite::Database> owned)
    : owned_sqlite_(std::move(owned)), sqlite_(owned_sqlite_.get())
{
}

// A lent database is not owned, so owned_sqlite_ stays empty. The caller must keep the database
// alive for as long as this connection is used.
Connection::Connection(SQLite::Database& lent) : sqlite_(&lent) {}

Connection::Connection(std::unique_ptr<detail::PgSession> session) : pg_(std::move(session)) {}

std::unique_ptr<Connection> Connection::connect_postgresql(const std::string& conninfo)
{
    return std::unique_ptr<Connection>(new Connection(std::make_unique<detail::PgSession>(conninfo)));
}

Connection::~Connection() = default;

SQLite::Database& Connection::sqlite() const
{
    // Both accessors throw logic_error, because asking for the wrong back end is a fault in the
    // calling code rather than a database failure.
    if (sqlite_ == nullptr) {
        throw std::logic_error("an SQLite operation on a server connection");
    }
    return *sqlite_;
}

detail::PgSession& Connection::postgresql() const
{
    if (!pg_) {
        throw std::logic_error("a server operation on an SQLite connection");
    }
    return *pg_;
}

void Connection::exec(const char* sql)
{
    // A set sqlite_ means SQLite; otherwise the server session is used. The methods below follow
    // the same test.
    if (sqlite_ != nullptr) {
        sqlite_->exec(sql);
    } else {
        pg_->exec(sql);
    }
}

long long Connection::total_changes() const
{
    if (sqlite_ != nullptr) {
        return sqlite3_total_changes64(sqlite_->getHandle());
    }
    return pg_->total_changes();
}

bool Connection::usable() const
{
    // An SQLite connection always counts as usable. A server connection counts as usable only
    // while libpq reports CONNECTION_OK, so this turns false once the server drops it.
    return sqlite_ != nullptr || PQstatus(pg_->handle()) == CONNECTION_OK;
}

bool Connection::in_transaction() const
{
    if (sqlite_ != nullptr) {
        // SQLite is inside a transaction exactly when autocommit is off, which
        // sqlite3_get_autocommit reports as 0.
        return sqlite3_get_autocommit(sqlite_->getHandle()) == 0;
    }
    return pg_->in_transaction();
}

// --- statement ---------------------------------------------------------------------

namespace {

[[noreturn]] void throw_sqlite(sqlite3_stmt* statement, int code)
{
    // The message is taken from the connection that owns the statement, so it carries that
    // connection's error text for `code`.
    throw SQLite::Exception(sqlite3_db_handle(statement), code);
}

void check_bound(sqlite3_stmt* statement, int code)
{
    if (code != SQLITE_OK) {
        throw_sqlite(statement, code);
    }
}

} // namespace

Statement::Statement(Connection& connection, const char* sql) : connection_(connection)
{
    if (connection.dialect() == Dialect::sqlite) {
        sqlite3* handle = connection.sqlite().getHandle();
        // A length of -1 reads `sql` up to its terminating NUL. A null tail pointer means only the
        // first statement of the text is prepared.
        const int code = sqlite3_prepare_v2(handle, sql, -1, &lite_, nullptr);
        if (code != SQLITE_OK) {
            throw SQLite::Exception(handle, code);
        }
    } else {
        pg_ = std::make_unique<detail::PgStatement>(connection.postgresql(), sql);
    }
}

Statement::~Statement()
{
    if (lite_ != nullptr) {
        sqlite3_finalize(lite_);
    }
}

void Statement::bind(int index, long long value)
{
    if (lite_ != nullptr) {
        check_bound(lite_, sqlite3_bind_int64(lite_, index, value));
    } else {
        pg_->bind(index, value);
    }
}

void Statement::bind(int index, double value)
{
    if (lite_ != nullptr) {
        check_bound(lite_, sqlite3_bind_double(lite_, index, value));
    } else {
        pg_->bind(index, value);
    }
}

void Statement::bind_text(int index, const char* text, int bytes)
{
    if (lite_ != nullptr) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may be freed
        // after this call.
        check_bound(lite_, sqlite3_bind_text(lite_, index, text, bytes, SQLITE_TRANSIENT));
    } else {
        // A negative `bytes` means the text runs up to its NUL, and the server side needs a real
        // count. For example, "abc" with -1 is sent as 3 bytes.
        pg_->bind_text(index, text, bytes < 0 ? static_cast<int>(std::strlen(text)) : bytes);
    }
}

void Statement::bind_null(int index)
{
    if (lite_ != nullptr) {
        check_bound(lite_, sqlite3_bind_null(lite_, index));
    } else {
        pg_->bind_null(index);
    }
}

bool Statement::step()
{
    if (lite_ == nullptr) {
        return pg_->step();
    }
    const int code = sqlite3_step(lite_);
    if (code == SQLITE_ROW) {
        return true;
    }
    // SQLITE_DONE ends the rows. Any other code, SQLITE_BUSY for instance, is thrown rather than
    // reported as the end.
    if (code == SQLITE_DONE) {
        return false;
    }
    throw_sqlite(lite_, code);
}

int Statement::exec()
{
    if (lite_ == nullptr) {
        return pg_->exec();
    }
    // A statement run for its changes must yield no rows, so one that does is refused.
    // sqlite3_changes then counts the rows the last change on this connection touched.
    if (step()) {
        throw SQLite::Exception("a statement run for its changes returned rows");
    }
    return sqlite3_changes(sqlite3_db_handle(lite_));
}

void Statement::reset()
{
    if (lite_ != nullptr) {
        // Bindings survive sqlite3_reset, so running the statement again without rebinding reuses
        // the last values.
        sqlite3_reset(lite_);
    } else {
        pg_->reset();
    }
}

int Statement::column_index(const char* name) const
{
    const int count = column_count();
    for (int index = 0; index < count; ++index) {
        // Names are compared exactly, case included. The first match wins when names repeat, and a
        // missing name throws out_of_range.
        if (std::strcmp(column_name(index), name) == 0) {
            return index;
        }
    }
    throw std::out_of_range(std::string("the result has no column ") + name);
}

int Statement::column_count() const
{
    return lite_ != nullptr ? sqlite3_column_count(lite_) : pg_->column_count();
}

const char* Statement::column_name(int index) const
{
    return lite_ != nullptr ? sqlite3_column_name(lite_, index) : pg_->column_name(index);
}

// --- column --------------------------------------------------------------------------

bool Column::is_null() const
{
    if (statement_->lite_ != nullptr) {
        return sqlite3_column_type(statement_->lite_, index_) == SQLITE_NULL;
    }
    return statement_->pg_->is_null(index_);
}

std::int64_t Column::int64() const
{
    if (statement_->lite_ != nullptr) {
        return sqlite3_column_int64(statement_->lite_, index_);
    }
    return statement_->pg_->int64(index_);
}

int Column::int32() const
{
    // Goes through int64(), so both back ends share a single read path.
    return static_cast<int>(int64());
}

double Column::real() const
{
    if (statement_->lite_ != nullptr) {
        return sqlite3_column_double(statement_->lite_, index_);
    }
    return statement_->pg_->real(index_);
}

const char* Column::text() const
{
    if (statement_->lite_ != nullptr) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement_->lite_, index_));
        // SQLite returns null for a NULL value, and that becomes "" so callers always get a
        // string. Use is_null() to tell NULL apart from empty text.
        return value != nullptr ? value : "";
    }
    return statement_->pg_->text(index_);
}

int Column::bytes() const
{
    if (statement_->lite_ != nullptr) {
        return sqlite3_column_bytes(statement_->lite_, index_);
    }
    return statement_->pg_->bytes(index_);
}

Type Column::type() const
{
    if (statement_->lite_ == nullptr) {
        return statement_->pg_->type(index_);
    }
    // For SQLite this is the storage class of the value in the current row, not the declared type.
    // One column may therefore report integer in one row and real in the next.
    switch (sqlite3_column_type(statement_->lite_, index_)) {
    case SQLITE_INTEGER:
        return Type::integer;
    case SQLITE_FLOAT:
        return Type::real;
    case SQLITE_TEXT:
        return Type::text;
    case SQLITE_BLOB:
        return Type::blob;
    default:
        return Type::null;
    }
}

const char* Column::name() const
{
    return statement_->column_name(index_);
}

Dialect Column::dialect() const
{
    return statement_->dialect();
}

} // namespace tillwise::sql
