// Another user's committed change reaches the listener once, a rolled-back
// one never, and a server that goes away is told once.

#include "support/core/scratch_postgres.h"

#include "store/server_listener.h"
#include "store/sql.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tillwise::testing {
namespace {

using sql::Connection;

constexpr int kPatience = 60000;

// What the listener heard, in order, as "first | second".
std::string payloads(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy) {
        texts << arguments.at(0).toString();
    }
    return texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(ServerListener, HearsEachCommittedNotificationOnceAndNoRolledBackOne)
{
    ScratchDatabase database;
    ServerListener listener(database.conninfo(), QStringLiteral("Payments"));
    QSignalSpy heard(&listener, &ServerListener::notified);
    QSignalSpy lost(&listener, &ServerListener::lost);

    const auto other = Connection::connect_postgresql(database.conninfo());
    other->exec("BEGIN; SELECT pg_notify('Payments', 'rolled back'); ROLLBACK");
    // Two at one commit reach the listener together; the same one twice in a
    // transaction is one.
    other->exec("BEGIN; SELECT pg_notify('Payments', 'payment 7 · Ђорђе · 支付');"
                "SELECT pg_notify('Payments', 'payment 8'); SELECT pg_notify('Payments', 'payment 8'); COMMIT");
    other->exec("SELECT pg_notify('payments', 'another channel')");
    // The last one, in a transaction of its own: all before it have come
    // (or never will) once it has.
    other->exec("SELECT pg_notify('Payments', 'end')");

    while (heard.count() < 3 && heard.wait(kPatience)) {
    }
    EXPECT_EQ(payloads(heard), "payment 7 · Ђорђе · 支付 | payment 8 | end");
    EXPECT_TRUE(listener.listening());
    EXPECT_EQ(lost.count(), 0);
}

TEST(ServerListener, AStoppedServerIsToldOnce)
{
    PrivatePostgres server;
    ServerListener listener(server.conninfo(), QStringLiteral("payments"));
    QSignalSpy heard(&listener, &ServerListener::notified);
    QSignalSpy lost(&listener, &ServerListener::lost);
    server.halt();

    ASSERT_TRUE(lost.wait(kPatience));
    EXPECT_FALSE(listener.listening());
    // Whatever else the event loop has to do, the loss is not told again.
    QTest::qWait(100);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(heard.count(), 0);
}

} // namespace
} // namespace tillwise::testing
