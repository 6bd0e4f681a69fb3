#pragma once

// The tables of the data file on a PostgreSQL server: the same tables,
// columns, keys and data triggers, in the server's types (amounts exact to
// the cent, dates as dates, stamps as UTC times that read back as the file
// writes them). The totals the file keeps for speed are the file's alone.

#include <cstdint>
#include <functional>

namespace tillwise {

namespace sql {
class Connection;
}

// The version of the tables this program writes. A table, column, index or
// trigger added below raises it, so that a server set up by an older program
// gets it at the next start.
inline constexpr int kServerSchemaVersion = 2;

// The server's kept totals: per currency and day, the settled rows' signed
// cents and count, kept by a trigger on transactions that adds each row's
// own amount (version 2). The realized balances read them instead of every
// settled row. Emptied with transactions wherever those are truncated.
inline constexpr const char* kServerSettledDays = "settled_days";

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

// Inside a unit of work on emptied tables: runs `fill`, which inserts many
// rows, with the kept totals left to one count from the rows afterwards,
// rather than each row adding itself as it comes.
void fill_server_tables_in_bulk(sql::Connection& connection, const std::function<void()>& fill);

// The version the server's tables were set up at; 0 before any were.
int server_schema_version(sql::Connection& connection);

} // namespace tillwise
