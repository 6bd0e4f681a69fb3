#pragma once

// Live notice of what other users commit to a shared database: the server's
// NOTIFY, heard on a connection of the listener's own without polling.

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class QSocketNotifier;

namespace tillwise::sql::detail {
class PgSession;
}

namespace tillwise {

class ServerListener : public QObject {
    Q_OBJECT

public:
    // Connects to the server (any libpq connection string) and listens on
    // `channel`, a name taken as written (case and all), as pg_notify takes
    // it. Throws sql::ServerError when the server cannot be reached.
    ServerListener(const std::string& conninfo, const QString& channel, QObject* parent = nullptr);
    ~ServerListener() override;
    ServerListener(const ServerListener&) = delete;
    ServerListener& operator=(const ServerListener&) = delete;

    // Until the connection is lost.
    bool listening() const { return session_ != nullptr; }

signals:
    // One for every notification on the channel that a transaction
    // committed, in the order of their commits; none for a rolled-back one.
    void notified(const QString& payload);
    // The connection is gone (the server stopped, or ended it): emitted once,
    // after which the listener hears nothing more. A new listener connects again.
    void lost();

private:
    void read();

    std::unique_ptr<sql::detail::PgSession> session_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tillwise
