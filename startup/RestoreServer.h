#pragma once

#include "startup/SocketPath.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace startup {

// The first start's side: answers restore requests for one main window.
class RestoreServer : public QObject {
    Q_OBJECT
public:
    // Owned by the window. Listens on the socket file name in dir, replacing one left behind by a
    // killed instance, so it must only be created while holding the guard lock.
    RestoreServer(QWidget* window, const QString& dir, const QString& name);
    ~RestoreServer() override;

    bool isListening() const;

signals:
    // After the window was brought to the front for a second start.
    void restoreRequested();

private:
    void acceptConnections();
    void answer(QLocalSocket* socket);

    QWidget* m_window;
    SocketPath m_path; // outlives the server, which removes the socket file by this path
    QLocalServer* m_server;
};

} // namespace startup
