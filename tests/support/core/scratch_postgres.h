#pragma once

// PostgreSQL servers for the tests, from scripts/scratch-postgres.sh: the
// shared one that ctest starts before the first test of a program declared
// with POSTGRES (tests/CMakeLists.txt) and stops after its last, and private
// ones that a test starts for itself when it must stop its server. A test
// program run by hand, outside ctest, starts a shared server of its own and
// stops it when it ends.

#include <string>
#include <vector>

namespace tillwise::testing {

// The libpq connection string of the shared server's superuser, for its
// "postgres" database. Starts the server first when ctest did not.
const std::string& shared_postgres();

// A server of the test's own, in a folder under the shared server's, started
// in the constructor and stopped and removed in the destructor (and by ctest's
// cleanup, should the test die first).
class PrivatePostgres {
public:
    PrivatePostgres();
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // The superuser's connection string, for its "postgres" database.
    const std::string& conninfo() const { return conninfo_; }
    // Stops the server at once, as a crash or a pulled plug would: no
    // connection is told goodbye. Its data stays for resume().
    void halt();
    void resume();

private:
    std::string folder_;
    std::string conninfo_;
};

// A database of one test's own, created empty on the shared server (or the
// given one) and dropped with every role made for it when it goes.
class ScratchDatabase {
public:
    enum class Access {
        // CONNECT and SELECT on every table, now and later: nothing else.
        read_only,
        // May also create tables and write to every table.
        read_write,
    };

    ScratchDatabase();
    // `create_options`: what CREATE DATABASE takes after the name (a locale, say).
    explicit ScratchDatabase(const std::string& server_conninfo, const std::string& create_options = {});
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    // The superuser's connection string for this database.
    std::string conninfo() const;
    // A new login role with the given rights on this database; its
    // connection string for this database (the server trusts local logins).
    std::string add_role(Access access);

private:
    void admin(const std::string& sql) const;
    void in_database(const std::string& sql) const;

    std::string server_;
    std::string name_;
    std::vector<std::string> readers_;
    std::vector<std::string> writers_;
};

}  // namespace tillwise::testing
