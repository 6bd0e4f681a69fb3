#pragma once

// The PostgreSQL side of sql::Connection and sql::Statement, over libpq.
// Only sql.cpp and the server's own code include this.

#include "store/sql.h"

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tillwise::sql::detail {

// One libpq connection. Every session speaks UTC and ISO dates, so stamps
// and dates read back as the SQLite file writes them.
class PgSession {
public:
    explicit PgSession(const std::string& conninfo);
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    PGconn* handle() const { return connection_; }
    // Runs statements without values (the simple query protocol, so several
    // may go at once); throws ServerError.
    void exec(const char* sql);
    long long total_changes() const { return changes_; }
    void count_changes(long long rows) { changes_ += rows; }
    bool in_transaction() const;
    // Throws ServerError for a result that is no success, and takes it over.
    struct ResultDeleter {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;
    Result checked(PGresult* result) const;

private:
    PGconn* connection_ = nullptr;
    long long changes_ = 0;
};

// Turns the store's "?" placeholders into PostgreSQL's "$1", "$2", ...,
// leaving those inside quoted texts, quoted names and comments alone.
std::string numbered_placeholders(const char* sql, int* count);

class PgStatement {
public:
    PgStatement(PgSession& session, const char* sql);

    void bind(int index, long long value);
    void bind(int index, double value);
    void bind_text(int index, const char* text, int bytes);
    void bind_null(int index);

    bool step();
    int exec();
    void reset();

    bool is_null(int column) const;
    const char* text(int column) const;
    int bytes(int column) const;
    std::int64_t int64(int column) const;
    double real(int column) const;
    Type type(int column) const;
    int column_count() const;
    const char* column_name(int column) const;

private:
    void run();
    void check_row(int column) const;
    // The result's columns: the run's, or before any run the server's
    // description of the statement (a reader looks its columns up first).
    const PGresult* columns() const;

    PgSession& session_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    // Whole numbers and floats say their type; texts leave it to the server,
    // so that one compares with a date or a text column alike.
    std::vector<Oid> types_;
    PgSession::Result result_;
    mutable PgSession::Result description_;
    int row_ = -1;
};

} // namespace tillwise::sql::detail
