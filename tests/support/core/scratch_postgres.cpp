/*
 * Gives tests PostgreSQL servers and databases by running the scratch-postgres script and reading
 * the connection string it leaves in each server's folder. One shared server is set up lazily on
 * first use. Its folder comes from TILLWISE_SCRATCH_POSTGRES when that is set, or else is a fresh
 * temporary folder whose server this process starts and, at exit, stops. PrivatePostgres starts a
 * separate server in a subfolder of the shared one, so a test may halt and resume it.
 * ScratchDatabase creates a uniquely named database with superuser statements, hands out login
 * roles with read or write grants, and drops the database and those roles when destroyed.
 */
#include "support/core/scratch_postgres.h"

#include "store/sql.h"

#include <QRandomGenerator>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace tillwise::testing {

namespace {

// Runs scripts/scratch-postgres.sh; its own messages (a server's log when it
// does not start) go to the test's output.
void run_script(const std::string& command, const std::string& folder)
{
    // The script path and folder are wrapped in single quotes for the shell, and the script's
    // standard output is sent to standard error along with its messages.
    const std::string line =
        std::string("bash '") + TILLWISE_SCRATCH_POSTGRES_SCRIPT + "' " + command + " '" + folder + "' 1>&2";
    // Any nonzero status from std::system, including a shell that could not run, becomes an
    // exception naming the command and the folder.
    if (std::system(line.c_str()) != 0) {
        throw std::runtime_error("scratch-postgres.sh " + command + " " + folder + " failed");
    }
}

std::string read_conninfo(const std::string& folder)
{
    std::ifstream file(folder + "/conninfo");
    std::string conninfo;
    // A missing file, a read error or an empty first line all throw, so a server that wrote no
    // connection string is never used.
    if (!std::getline(file, conninfo) || conninfo.empty()) {
        throw std::runtime_error("no server's connection string in " + folder);
    }
    return conninfo;
}

std::string made_folder(const std::string& pattern)
{
    std::string folder = pattern;
    // mkdtemp rewrites the trailing XXXXXX of the copy in place and creates the folder, so the
    // pattern stays intact for the error message.
    if (mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder like " + pattern);
    }
    return folder;
}

// The shared server's folder: ctest's, or one this program started itself
// and stops when it ends.
struct SharedServer {
    std::string folder;
    std::string conninfo;
    bool ours = false;

    SharedServer()
    {
        // An unset variable and an empty one both lead to starting a server of this process's own.
        if (const char* given = std::getenv("TILLWISE_SCRATCH_POSTGRES"); given != nullptr && *given != '\0') {
            folder = given;
        } else {
            folder = made_folder("/tmp/tillwise-pg-XXXXXX");
            // Marks the server as this process's own, so the destructor stops it.
            ours = true;
            run_script("start", folder);
        }
        conninfo = read_conninfo(folder);
    }
    ~SharedServer()
    {
        if (ours) {
            const std::string line = std::string("bash '") + TILLWISE_SCRATCH_POSTGRES_SCRIPT + "' stop '" + folder + "'";
            // The stop's status is ignored because a destructor run at program exit has no caller
            // to report it to.
            [[maybe_unused]] const int ignored = std::system(line.c_str());
        }
    }
};

SharedServer& shared_server()
{
    // The function-local static starts the server on the first call only and is destroyed at
    // program exit.
    static SharedServer server;
    return server;
}

std::string unique_name(const char* prefix)
{
    // The process id, a per-process counter and a random number keep names apart, both between
    // programs sharing a server and within one program; for example, the third name in process
    // 4242 might be t_4242_3_517.
    static int counter = 0;
    return prefix + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
           std::to_string(QRandomGenerator::global()->bounded(1000000));
}

std::string with_database(const std::string& server, const std::string& database)
{
    // The last of a repeated keyword wins.
    return server + " dbname=" + database;
}

void run(const std::string& conninfo, const std::string& sql)
{
    // Each call opens a new connection, which closes when the unique_ptr goes out of scope.
    const std::unique_ptr<sql::Connection> connection = sql::Connection::connect_postgresql(conninfo);
    connection->exec(sql);
}

}  // namespace

const std::string& shared_postgres()
{
    return shared_server().conninfo;
}

// Making the folder under the shared server's folder starts the shared server first if nothing has
// started it yet.
PrivatePostgres::PrivatePostgres() : folder_(made_folder(shared_server().folder + "/p-XXXXXX"))
{
    try {
        run_script("start", folder_);
        conninfo_ = read_conninfo(folder_);
    } catch (...) {
        // A failed start may have left a server running, so a stop is attempted, and its own
        // failure is swallowed so the original exception is the one rethrown.
        try {
            run_script("stop", folder_);
        } catch (const std::exception&) {
        }
        throw;
    }
}

PrivatePostgres::~PrivatePostgres()
{
    try {
        run_script("stop", folder_);
    } catch (const std::exception&) {
        // ctest's cleanup stops it with the shared server.
    }
}

void PrivatePostgres::halt()
{
    run_script("halt", folder_);
}

void PrivatePostgres::resume()
{
    run_script("resume", folder_);
}

ScratchDatabase::ScratchDatabase() : ScratchDatabase(shared_postgres()) {}

ScratchDatabase::ScratchDatabase(const std::string& server_conninfo, const std::string& create_options)
    : server_(server_conninfo), name_(unique_name("t_"))
{
    // Only the roles made for it may connect (and create temporary tables).
    // (CREATE DATABASE runs alone: never in a string of several statements.)
    admin("CREATE DATABASE " + name_ + (create_options.empty() ? "" : " " + create_options));
    admin("REVOKE ALL ON DATABASE " + name_ + " FROM PUBLIC");
}

ScratchDatabase::~ScratchDatabase()
{
    try {
        // WITH (FORCE) ends sessions still connected to the database so the drop does not fail on
        // them. The roles are dropped afterwards, once the database that held their grants is
        // gone.
        admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        for (const auto* roles : {&readers_, &writers_}) {
            for (const std::string& role : *roles) {
                admin("DROP ROLE IF EXISTS " + role);
            }
        }
    } catch (const std::exception&) {
        // A private server that is down takes its databases with it.
    }
}

std::string ScratchDatabase::conninfo() const
{
    return with_database(server_, name_);
}

std::string ScratchDatabase::add_role(Access access)
{
    const std::string role = unique_name(access == Access::read_only ? "r_" : "w_");
    // This runs as the superuser on the server's own database. The table grants below need a
    // connection to this database, which in_database opens.
    admin("CREATE ROLE " + role + " LOGIN; GRANT CONNECT ON DATABASE " + name_ + " TO " + role);
    if (access == Access::read_only) {
        // Tables made later, by the superuser or by any writer, are readable too.
        std::string sql = "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role +
                          "; ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO " + role;
        // Tables that each writer added earlier creates later also become readable. Writers added
        // after this reader grant it the same in their own branch.
        for (const std::string& writer : writers_) {
            sql += "; ALTER DEFAULT PRIVILEGES FOR ROLE " + writer + " IN SCHEMA public GRANT SELECT ON TABLES TO " +
                   role;
        }
        in_database(sql);
        readers_.push_back(role);
    } else {
        std::string sql = "GRANT ALL ON SCHEMA public TO " + role +
                          "; GRANT ALL ON ALL TABLES IN SCHEMA public TO " + role +
                          "; GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + role +
                          "; ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON TABLES TO " + role +
                          "; ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON SEQUENCES TO " + role;
        // This mirrors the reader branch: tables this writer creates later become readable by
        // every reader already added, so the order in which roles are added does not matter.
        for (const std::string& reader : readers_) {
            sql += "; ALTER DEFAULT PRIVILEGES FOR ROLE " + role + " IN SCHEMA public GRANT SELECT ON TABLES TO " +
                   reader;
        }
        in_database(sql);
        writers_.push_back(role);
    }
    // With a server string of "host=H dbname=postgres", the result is "host=H dbname=postgres
    // dbname=t_… user=w_…", where the later dbname overrides the first.
    return with_database(server_, name_) + " user=" + role;
}

// admin runs as the superuser on the server's default database, while in_database runs on this
// database. Each opens its own connection.
void ScratchDatabase::admin(const std::string& sql) const
{
    run(server_, sql);
}

void ScratchDatabase::in_database(const std::string& sql) const
{
    run(conninfo(), sql);
}

}  // namespace tillwise::testing
