#include "startup/RestoreServer.h"

#include "startup/RestoreProtocol.h"
#include "startup/WindowActivator.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace startup {

namespace {
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequestSize = 64;
} // namespace

RestoreServer::RestoreServer(QWidget* window, const QString& socketPath)
    : QObject(window)
    , m_window(window)
    , m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &RestoreServer::acceptConnections);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath))
        qWarning("Restore socket %s: %s", qPrintable(socketPath), qPrintable(m_server->errorString()));
}

bool RestoreServer::isListening() const {
    return m_server->isListening();
}

void RestoreServer::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
    }
}

void RestoreServer::answer(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestSize)
            socket->abort();
        return;
    }
    if (socket->readLine(kMaxRequestSize) == RestoreProtocol::kRequest) {
        WindowActivator::bringToFront(m_window);
        emit restoreRequested();
        socket->write(RestoreProtocol::kAnswer);
        socket->flush();
    }
    socket->disconnectFromServer();
}

} // namespace startup
