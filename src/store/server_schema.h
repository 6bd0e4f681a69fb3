#pragma once

// The tables of the data file on a PostgreSQL server: the same tables,
// columns, keys and data triggers, in the server's types (amounts exact to
// the cent, dates as dates, stamps as UTC times that read back as the file
// writes them). The totals the file keeps for speed are the file's alone.

#include <cstdint>

namespace tillwise {

namespace sql {
class Connection;
}

// The version of the tables this program writes. A table, column, index or
// trigger added below raises it, so that a server set up by an older program
// gets it at the next start.
inline constexpr int kServerSchemaVersion = 1;

// The advisory lock that lets one program at a time set the tables up:
// "TILLWISE" in ASCII.
inline constexpr std::int64_t kServerSchemaLockKey = 0x54494C4C57495345;

// Creates whatever of the tables the server lacks and notes the version, in
// one transaction (the caller's, when it has one open: then this should be
// its first statement) under the advisory lock, so two programs starting at
// once both succeed and set up the tables once. A server already at this
// version is only read, which a role that may only read can do. A server set
// up by a newer program is refused with DatabaseError; nothing is written.
void create_server_schema(sql::Connection& connection);

// The version the server's tables were set up at; 0 before any were.
int server_schema_version(sql::Connection& connection);

} // namespace tillwise
