#include "store/server_listener.h"

#include "store/sql_postgresql.h"

#include <QPointer>
#include <QSocketNotifier>

#include <libpq-fe.h>

namespace tillwise {

ServerListener::ServerListener(const std::string& conninfo, const QString& channel, QObject* parent)
    : QObject(parent), session_(std::make_unique<sql::detail::PgSession>(conninfo))
{
    PGconn* connection = session_->handle();
    const QByteArray name = channel.toUtf8();
    char* quoted = PQescapeIdentifier(connection, name.constData(), static_cast<std::size_t>(name.size()));
    if (quoted == nullptr) {
        throw sql::ServerError("", PQerrorMessage(connection));
    }
    const std::string listen = std::string("LISTEN ") + quoted;
    PQfreemem(quoted);
    session_->exec(listen.c_str());

    notifier_ = new QSocketNotifier(static_cast<qintptr>(PQsocket(connection)), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServerListener::read);
    // Whatever came with the answer to LISTEN is read already: no wake-up
    // on the socket would tell of it.
    QMetaObject::invokeMethod(this, &ServerListener::read, Qt::QueuedConnection);
}

ServerListener::~ServerListener()
{
    // The notifier goes before the socket it watches is closed.
    delete notifier_;
}

void ServerListener::read()
{
    if (!session_) {
        return;
    }
    PGconn* connection = session_->handle();
    const bool read = PQconsumeInput(connection) != 0;
    const QPointer<ServerListener> alive(this);
    while (PGnotify* notification = PQnotifies(connection)) {
        const QString payload = QString::fromUtf8(notification->extra);
        PQfreemem(notification);
        emit notified(payload);
        if (!alive) {
            // A receiver deleted the listener.
            return;
        }
    }
    if (!read || PQstatus(connection) == CONNECTION_BAD) {
        // A closed socket stays readable: stop watching it before anything else.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
        session_.reset();
        emit lost();
    }
}

} // namespace tillwise
