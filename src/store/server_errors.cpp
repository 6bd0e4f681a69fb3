#include "store/server_errors.h"

#include "store/errors.h"

#include <sqlite3.h>

#include <string>

namespace tillwise::store_detail {

namespace {

// SQLite's extended code for the same constraint violation.
int constraint_code(const std::string& state)
{
    if (state == "23505") {
        return SQLITE_CONSTRAINT_UNIQUE;
    }
    if (state == "23502") {
        return SQLITE_CONSTRAINT_NOTNULL;
    }
    if (state == "23503") {
        return SQLITE_CONSTRAINT_FOREIGNKEY;
    }
    if (state == "23514") {
        return SQLITE_CONSTRAINT_CHECK;
    }
    return SQLITE_CONSTRAINT;
}

} // namespace

void throw_server_error(const sql::ServerError& error)
{
    const std::string message = error.what();
    const std::string& state = error.sqlstate();
    if (error.connection_lost()) {
        // libpq's own reports carry 08006; one without any state is no answer.
        throw OperationalError(message, 0, 0, {}, state.empty() ? "08006" : state);
    }
    if (state.rfind("23", 0) == 0) {
        throw ConstraintError(message, SQLITE_CONSTRAINT, constraint_code(state), {}, state);
    }
    if (state == "40001" || state == "40P01" || state == "55P03") {
        throw OperationalError(message, SQLITE_BUSY, SQLITE_BUSY, {}, state);
    }
    if (state == "25006") {
        throw OperationalError(message, SQLITE_READONLY, SQLITE_READONLY, {}, state);
    }
    if (state == "42501") {
        throw OperationalError(message, SQLITE_PERM, SQLITE_PERM, {}, state);
    }
    if (state == "42P01") {
        // A database that lacks one of our tables, as a file that does.
        throw OperationalError(message, SQLITE_ERROR, SQLITE_ERROR, {}, state);
    }
    throw DatabaseError(message, 0, 0, {}, state);
}

} // namespace tillwise::store_detail
