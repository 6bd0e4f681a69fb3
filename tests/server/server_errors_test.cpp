// The server's real failures become the store's kinds of failure, with the
// server's message: each case below makes the server fail as it would under
// the program (a duplicate, a reader writing, two writers at one row, a
// connection ended by the server).

#include "support/core/scratch_postgres.h"

#include "store/errors.h"
#include "store/server_errors.h"
#include "store/sql.h"
#include "store/sql_postgresql.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>

namespace tillwise::testing {
namespace {

using sql::Connection;
using sql::ServerError;

// The three outcomes the test tells apart: the store's ConstraintError, its OperationalError, or a
// plain DatabaseError that is neither.
enum class Kind { constraint, operational, other };

// What one failure turned into, kept next to the server's own text so a case can check that the
// translation kept the message word for word. The three flags copy the translated error's
// is_unique_violation, is_locked and is_connection_lost.
struct Translated {
    Kind kind = Kind::other;
    std::string server_message;
    std::string message;
    std::string sqlstate;
    int code = 0;
    bool unique = false;
    bool locked = false;
    bool lost = false;
};

// Runs the step, catches the ServerError it must throw, and passes it through
// store_detail::throw_server_error, catching what that throws as a DatabaseError. If the step
// throws nothing, the test is failed and the defaults (Kind::other, empty texts, false flags) come
// back, so the case's own checks fail as well.
Translated translated(const std::function<void()>& failing)
{
    Translated result;
    try {
        failing();
    } catch (const ServerError& error) {
        result.server_message = error.what();
        try {
            store_detail::throw_server_error(error);
        } catch (const DatabaseError& translated) {
            // ConstraintError is tried before OperationalError. Anything that is neither must be
            // exactly DatabaseError, not some other subclass, and the typeid check holds it to
            // that.
            if (const auto* constraint = dynamic_cast<const ConstraintError*>(&translated)) {
                result.kind = Kind::constraint;
                result.unique = constraint->is_unique_violation();
            } else if (dynamic_cast<const OperationalError*>(&translated) != nullptr) {
                result.kind = Kind::operational;
            } else {
                EXPECT_EQ(typeid(translated), typeid(DatabaseError));
            }
            result.message = translated.what();
            result.sqlstate = translated.sqlstate();
            result.code = translated.code();
            result.locked = translated.is_locked();
            result.lost = translated.is_connection_lost();
        }
        return result;
    }
    // Reached only when the step returned without throwing.
    ADD_FAILURE() << "the server did not fail";
    return result;
}

// One failure to provoke. An empty sqlstate means the code is not compared, as the loop below
// shows. The flags default to false, so most rows name only their kind and code.
struct Case {
    const char* what;
    std::function<void()> failing;
    Kind kind;
    const char* sqlstate;
    bool unique = false;
    bool locked = false;
    bool lost = false;
};

class ServerErrors : public ::testing::Test {
protected:
    // Every constraint case needs something to collide with: 'Elektro' already exists for the
    // duplicate, partner 99 does not exist for the foreign key, and both payments are nonzero, so
    // setting amount to 0 breaks the CHECK.
    void SetUp() override
    {
        db_ = connect();
        db_->exec("CREATE TABLE partners (id bigint PRIMARY KEY, name text NOT NULL UNIQUE);"
                  "CREATE TABLE payments (id bigint PRIMARY KEY, partner bigint REFERENCES partners (id),"
                  "                       amount bigint CHECK (amount <> 0));"
                  "INSERT INTO partners VALUES (1, 'Elektro'), (2, 'Voda');"
                  "INSERT INTO payments VALUES (10, 1, 500), (11, 2, 700)");
    }

    // An empty conninfo means the scratch database's own; the reader case passes the role's
    // conninfo instead.
    std::unique_ptr<Connection> connect(const std::string& conninfo = {}) const
    {
        return Connection::connect_postgresql(conninfo.empty() ? database_.conninfo() : conninfo);
    }

    // Members are destroyed in reverse order, so db_'s connection is closed before database_ goes.
    ScratchDatabase database_;
    std::unique_ptr<Connection> db_;
};

TEST_F(ServerErrors, EachFailureIsTheStoresKind)
{
    auto& db = *db_;
    const std::string reader = database_.add_role(ScratchDatabase::Access::read_only);
    // A second session on the same database. It holds locks against db, ends db's backend, and
    // runs the last case. The cases run in array order, and db is dead once "a connection the
    // server ended" has run, so the syntax error must go through other.
    std::unique_ptr<Connection> other = connect();

    const Case cases[] = {
        {"a duplicate name", [&] { db.exec("INSERT INTO partners VALUES (3, 'Elektro')"); }, Kind::constraint,
         "23505", true},
        {"no name", [&] { db.exec("INSERT INTO partners VALUES (3, NULL)"); }, Kind::constraint, "23502"},
        {"a partner that is not there", [&] { db.exec("INSERT INTO payments VALUES (12, 99, 1)"); },
         Kind::constraint, "23503"},
        {"an amount of zero", [&] { db.exec("UPDATE payments SET amount = 0"); }, Kind::constraint, "23514"},
        {"a write in a read-only transaction",
         [&] {
             // Without the ROLLBACK, db would stay in a failed transaction and every later case on
             // it would fail. The rethrow lets translated still see the original error.
             db.exec("BEGIN READ ONLY");
             try {
                 db.exec("DELETE FROM payments");
             } catch (...) {
                 db.exec("ROLLBACK");
                 throw;
             }
         },
         Kind::operational, "25006"},
        {"a reader writing", [&] { connect(reader)->exec("DELETE FROM payments"); }, Kind::operational, "42501"},
        {"a missing table", [&] { db.exec("SELECT * FROM settings"); }, Kind::operational, "42P01"},
        {"a row another holds, not waited for",
         [&] {
             // other keeps its transaction and the row lock on payment 10 open. With NOWAIT, db
             // fails at once with 55P03 instead of blocking this thread.
             other->exec("BEGIN; SELECT * FROM payments WHERE id = 10 FOR UPDATE");
             try {
                 db.exec("SELECT * FROM payments WHERE id = 10 FOR UPDATE NOWAIT");
             } catch (...) {
                 other->exec("ROLLBACK");
                 throw;
             }
         },
         Kind::operational, "55P03", false, true},
        {"a row another changed since the transaction began",
         [&] {
             // The SELECT fixes db's snapshot. other then commits a change to the same row in
             // autocommit, so db's own update of that row fails with serialization failure 40001.
             db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT amount FROM payments WHERE id = 10");
             other->exec("UPDATE payments SET amount = 501 WHERE id = 10");
             try {
                 db.exec("UPDATE payments SET amount = 502 WHERE id = 10");
             } catch (...) {
                 db.exec("ROLLBACK");
                 throw;
             }
         },
         Kind::operational, "40001", false, true},
        {"two writers waiting for each other",
         [&] {
             // The other holds 11 and waits for 10, which this one holds;
             // this one then asks for 11 and, waiting the shorter time before
             // looking for a deadlock, is the one refused.
             db.exec("SET deadlock_timeout = '50ms'; BEGIN; UPDATE payments SET amount = 1 WHERE id = 10");
             other->exec("BEGIN; UPDATE payments SET amount = 2 WHERE id = 11");
             // The second update is sent without waiting for its result, so this thread can go on
             // while other blocks on row 10, which db holds.
             PGconn* waiting = other->postgresql().handle();
             ASSERT_EQ(PQsendQuery(waiting, "UPDATE payments SET amount = 2 WHERE id = 10"), 1);
             // The other's update has reached the server and waits for 10.
             const auto waits = connect();
             bool waiting_seen = false;
             // A third connection polls pg_locks up to 10000 times, 1 ms apart, until some lock is
             // waiting. db's update of 11 then closes a cycle that already exists, instead of
             // racing the sent query.
             for (int look = 0; look < 10000 && !waiting_seen; ++look) {
                 sql::Statement waiting_rows(*waits, "SELECT count(*) FROM pg_locks WHERE NOT granted");
                 ASSERT_TRUE(waiting_rows.step());
                 waiting_seen = waiting_rows.column(0).int64() > 0;
                 if (!waiting_seen) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
             }
             ASSERT_TRUE(waiting_seen);
             try {
                 db.exec("UPDATE payments SET amount = 1 WHERE id = 11");
             } catch (...) {
                 db.exec("ROLLBACK");
                 // Every result of the sent query is drained before other runs ROLLBACK, because
                 // libpq takes no new command while a sent one still has results pending.
                 while (PGresult* result = PQgetResult(waiting)) {
                     PQclear(result);
                 }
                 other->exec("ROLLBACK");
                 throw;
             }
         },
         Kind::operational, "40P01", false, true},
        {"a connection the server ended",
         [&] {
             // db's own backend pid is read through db, and other then terminates that backend.
             // The next statement on db fails as a lost connection, which carries no SQLSTATE, so
             // this case leaves it empty.
             sql::Statement pid(db, "SELECT pg_backend_pid()");
             ASSERT_TRUE(pid.step());
             // Whole numbers are bound as bigint: a function of an integer needs the cast.
             sql::Statement end(*other, "SELECT pg_terminate_backend(?::integer)");
             end.bind(1, static_cast<long long>(pid.column(0).int64()));
             ASSERT_TRUE(end.step());
             db.exec("SELECT 1");
         },
         Kind::operational, "", false, false, true},
        {"a syntax error", [&] { other->exec("SELEC 1"); }, Kind::other, "42601"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Translated result = translated(c.failing);
        EXPECT_EQ(result.kind, c.kind);
        // The translated message must be exactly the server's text, not a rewording.
        EXPECT_EQ(result.message, result.server_message);
        EXPECT_FALSE(result.message.empty());
        // Skips the code check for cases that give an empty sqlstate.
        if (*c.sqlstate != '\0') {
            EXPECT_EQ(result.sqlstate, c.sqlstate);
        }
        EXPECT_EQ(result.unique, c.unique);
        EXPECT_EQ(result.locked, c.locked);
        EXPECT_EQ(result.lost, c.lost) << result.sqlstate << " " << result.message;
    }
}

} // namespace
} // namespace tillwise::testing
