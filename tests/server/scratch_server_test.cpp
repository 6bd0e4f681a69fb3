// The scratch servers the server tests stand on: each test's database is its
// own, and the roles made for it have the rights they are made with.

#include "support/core/scratch_postgres.h"

#include "store/sql.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tillwise::testing {
namespace {

using sql::Connection;
using sql::ServerError;

std::unique_ptr<Connection> connect(const std::string& conninfo)
{
    return Connection::connect_postgresql(conninfo);
}

std::string sqlstate_of(Connection& connection, const char* sql)
{
    try {
        connection.exec(sql);
    } catch (const ServerError& error) {
        return error.sqlstate();
    }
    return "no failure";
}

TEST(ServerScratch, EachDatabaseIsItsOwnAndRolesHaveTheirRights)
{
    ScratchDatabase first;
    ScratchDatabase second;
    ASSERT_NE(first.name(), second.name());
    const std::string reader = first.add_role(ScratchDatabase::Access::read_only);
    const std::string writer = first.add_role(ScratchDatabase::Access::read_write);

    // Tables made after the roles, by the superuser and by the writer.
    connect(first.conninfo())->exec("CREATE TABLE by_admin (n bigint); INSERT INTO by_admin VALUES (1)");
    const auto writing = connect(writer);
    writing->exec("CREATE TABLE by_writer (n bigint); INSERT INTO by_writer VALUES (2); "
                  "INSERT INTO by_admin VALUES (3)");
    EXPECT_EQ(sqlstate_of(*connect(second.conninfo()), "SELECT * FROM by_admin"), "42P01");

    const auto reading = connect(reader);
    EXPECT_EQ(sqlstate_of(*reading, "SELECT * FROM by_admin; SELECT * FROM by_writer"), "no failure");
    EXPECT_EQ(sqlstate_of(*reading, "INSERT INTO by_admin VALUES (4)"), "42501");
    EXPECT_EQ(sqlstate_of(*reading, "UPDATE by_writer SET n = 5"), "42501");
    EXPECT_EQ(sqlstate_of(*reading, "CREATE TABLE mine (n bigint)"), "42501");
    // The reader may not connect to a database it was not made for.
    EXPECT_THROW(connect(second.conninfo() + " user=" + reader.substr(reader.rfind('=') + 1)), ServerError);
}

} // namespace
} // namespace tillwise::testing
