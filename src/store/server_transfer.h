#pragma once

// Moving the store's rows between a data file and a shared database: every
// table, ids kept, each value converted to the other side's type.

#include <QString>

namespace tillwise {

namespace sql {
class Connection;
}

// Copies every row of the store's tables (store_sql::kTables, parents before
// the rows that name them) from `from` to `to`, inside whatever transactions
// the caller holds on each; `to`'s tables must be empty. Only the columns
// both sides have, matched by name. Amounts become the other side's kind as
// the file counts them: a file's REAL is taken in whole cents as every read
// rounds it (1.005 is 1.00, not the server's 1.01) and goes to the server as
// exact decimal text; a server's decimal goes to the file as the double of
// its cents. A file's empty date or stamp is no date on the server. A value
// the other side cannot hold is refused there (DatabaseError and its kinds),
// and the caller's rollback takes back what was copied.
//
// The file's kept totals are not counted here: a file filled through this
// with its totals' triggers dropped is counted once when it is next opened.
void copy_store_tables(sql::Connection& from, sql::Connection& to);

// Writes what the server connection `server` reads (in the caller's
// transaction, for one state of it) as a new, complete data file at `target`,
// which is replaced only by the rename of a finished file: a failure leaves
// `target` as it was and no temporary file behind.
void write_data_file_from(sql::Connection& server, const QString& target, int busy_timeout_ms);

} // namespace tillwise
