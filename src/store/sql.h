#pragma once

// The store's connection to its database, an SQLite file or a PostgreSQL
// server, and the statements it runs there. The store writes its SQL once
// where the two agree ("?" for every value, ON CONFLICT upserts, RETURNING);
// what differs asks dialect() in one place each (types, upserts, locking,
// notifications). Values always travel as bound parameters.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace SQLite {
class Database;
}
struct sqlite3_stmt;

namespace tillwise::sql {

enum class Dialect { sqlite, postgresql };

// What a column holds in the current row.
enum class Type { integer, real, text, blob, null };

// A failure the PostgreSQL server (or libpq on its way there) reports, with
// the server's SQLSTATE: "23505" for a unique key, "40001" for a
// serialization failure, class "08" for a lost connection and so on. An
// SQLite connection reports SQLite::Exception as before.
class ServerError : public std::runtime_error {
public:
    ServerError(std::string sqlstate, const std::string& message);
    const std::string& sqlstate() const { return sqlstate_; }
    // The connection is gone (class 08, or no answer at all): nothing the
    // statement began was committed, and the connection cannot be used again.
    bool connection_lost() const;

private:
    std::string sqlstate_;
};

namespace detail {
class PgSession;
class PgStatement;
}

class Connection {
public:
    // An SQLite connection, owned or lent by its owner for this one's lifetime.
    explicit Connection(std::unique_ptr<SQLite::Database> owned);
    explicit Connection(SQLite::Database& lent);
    // Connects to a PostgreSQL server with any libpq connection string or
    // URI; libpq finds passwords in its own password and service files or the
    // environment. Throws ServerError when the server cannot be reached.
    static std::unique_ptr<Connection> connect_postgresql(const std::string& conninfo);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Dialect dialect() const { return sqlite_ != nullptr ? Dialect::sqlite : Dialect::postgresql; }
    // The SQLite connection underneath; std::logic_error on a server connection.
    SQLite::Database& sqlite() const;
    detail::PgSession& postgresql() const;

    // Runs one or more statements that take no values and return no rows.
    void exec(const char* sql);
    void exec(const std::string& sql) { exec(sql.c_str()); }
    // Rows inserted, updated or deleted on this connection since it opened.
    long long total_changes() const;
    // Whether a transaction is open on this connection.
    bool in_transaction() const;
    // False once a server connection was lost: it can never run anything again.
    bool usable() const;

private:
    explicit Connection(std::unique_ptr<detail::PgSession> session);

    std::unique_ptr<SQLite::Database> owned_sqlite_;
    SQLite::Database* sqlite_ = nullptr;
    std::unique_ptr<detail::PgSession> pg_;
};

class Statement;

// One column of a statement's current row; valid until the next step.
class Column {
public:
    bool is_null() const;
    std::int64_t int64() const;
    int int32() const;
    double real() const;
    // The value as UTF-8 text ("" for NULL) and its length in bytes.
    const char* text() const;
    int bytes() const;
    std::string string() const { return std::string(text(), static_cast<std::size_t>(bytes())); }
    Type type() const;
    const char* name() const;
    Dialect dialect() const;

private:
    friend class Statement;
    Column(const Statement& statement, int index) : statement_(&statement), index_(index) {}
    const Statement* statement_;
    int index_;
};

class Statement {
public:
    // Prepares `sql`, whose values are "?" placeholders numbered from 1.
    Statement(Connection& connection, const char* sql);
    Statement(Connection& connection, const std::string& sql) : Statement(connection, sql.c_str()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, int value) { bind(index, static_cast<long long>(value)); }
    void bind(int index, long value) { bind(index, static_cast<long long>(value)); }
    void bind(int index, long long value);
    void bind(int index, double value);
    // Texts are copied.
    void bind(int index, const char* text) { bind_text(index, text, -1); }
    void bind(int index, const std::string& text) { bind_text(index, text.data(), static_cast<int>(text.size())); }
    void bind_text(int index, const char* text, int bytes);
    void bind_null(int index);

    // Runs the statement (first call after preparing or reset) and moves to
    // its next row; false once there is none.
    bool step();
    // Runs a statement that returns no rows; the rows it changed.
    int exec();
    // Ready to run again with the values bound so far.
    void reset();

    Column column(int index) const { return Column(*this, index); }
    // std::out_of_range naming the column when the result has none of that name.
    int column_index(const char* name) const;
    int column_count() const;
    const char* column_name(int index) const;
    Dialect dialect() const { return lite_ != nullptr ? Dialect::sqlite : Dialect::postgresql; }

private:
    friend class Column;
    Connection& connection_;
    sqlite3_stmt* lite_ = nullptr;
    std::unique_ptr<detail::PgStatement> pg_;
};

} // namespace tillwise::sql
