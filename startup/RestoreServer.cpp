/*
 * Listens on a local socket for restore requests and answers each connection once.
 * acceptConnections wires every new socket to answer, which waits for a full line, brings the
 * window forward when the line is exactly the request, replies, and then disconnects. Each socket
 * deletes itself after it disconnects.
 */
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

RestoreServer::RestoreServer(QWidget* window, const QString& dir, const QString& name)
    : QObject(window)
    , m_window(window)
    , m_path(dir, name)
    , m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &RestoreServer::acceptConnections);
    // Set before listen, so the socket file is created accessible to the user only.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_path.path().isEmpty()) {
        qWarning("Restore socket %s/%s: the folder cannot be opened", qPrintable(dir), qPrintable(name));
        return;
    }
    // A socket file left behind would make listen fail, so it is removed first.
    QLocalServer::removeServer(m_path.path());
    if (!m_server->listen(m_path.path()))
        qWarning("Restore socket %s/%s: %s", qPrintable(dir), qPrintable(name),
                 qPrintable(m_server->errorString()));
}

RestoreServer::~RestoreServer() {
    // Closing removes the socket file, through the folder's descriptor when the path is long.
    delete m_server;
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
    // Until a newline arrives the bytes stay buffered for the next readyRead; more than
    // kMaxRequestSize bytes without one aborts the connection.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestSize)
            socket->abort();
        return;
    }
    // readLine keeps the newline, which kRequest also ends with.
    if (socket->readLine(kMaxRequestSize) == RestoreProtocol::kRequest) {
        WindowActivator::bringToFront(m_window);
        emit restoreRequested();
        socket->write(RestoreProtocol::kAnswer);
        socket->flush();
    }
    // Every complete line ends the connection, whether or not it matched.
    socket->disconnectFromServer();
}

} // namespace startup
