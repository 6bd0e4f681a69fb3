#pragma once

// The store's kinds of failure (errors.h) for the failures of a PostgreSQL
// server, as throw_database_error gives them for the SQLite file.

#include "store/sql.h"

namespace tillwise::store_detail {

// Throws the kind of DatabaseError the server's SQLSTATE stands for, with the
// server's message as what() and its SQLSTATE as sqlstate():
// - class 23 (a UNIQUE, NOT NULL, FOREIGN KEY or CHECK violation):
//   ConstraintError with SQLite's codes for the same violation, so that
//   is_unique_violation() holds for a unique key;
// - a lost connection (class 08, the server shutting down, an idle session
//   ended): OperationalError, is_connection_lost();
// - a serialization failure, a deadlock, a lock not granted at once:
//   OperationalError with SQLite's "busy", so that is_locked() holds (worth
//   trying again);
// - a read-only transaction, a right the role lacks, a missing table:
//   OperationalError, as SQLite's read-only, permission and "no such table"
//   failures;
// - anything else: DatabaseError.
[[noreturn]] void throw_server_error(const sql::ServerError& error);

} // namespace tillwise::store_detail
