#include "startup/Previnst.h"

#include "startup/GuardDirectory.h"
#include "startup/GuardLock.h"
#include "startup/RestoreProtocol.h"
#include "startup/RestoreRequest.h"
#include "startup/RestoreServer.h"
#include "startup/SocketPath.h"
#include "startup/WindowClassTag.h"

namespace {

// Long enough for a busy first instance, short enough that a hung one does not hold up the user.
constexpr int kAnswerTimeoutMs = 3000;

const QString& guardDirectory() {
    static const QString dir = startup::GuardDirectory::resolve(QString::fromLatin1(Previnst::kGuardName));
    return dir;
}

QString socketName(const QString& windowClass) {
    return startup::RestoreProtocol::socketName(QString::fromLatin1(Previnst::kGuardName), windowClass);
}

} // namespace

bool Previnst::isSecondStart() {
    static const bool secondStart = [] {
        if (guardDirectory().isEmpty())
            return true;
        // Never destroyed on purpose: the lock must outlive everything else in the process.
        static const startup::GuardLock* const lock = new startup::GuardLock(
            guardDirectory() + u'/' + QString::fromLatin1(kGuardName) + QStringLiteral(".lock"));
        return !lock->isHeld();
    }();
    return secondStart;
}

void Previnst::restoreRunningWindow(const QString& windowClass) {
    if (guardDirectory().isEmpty())
        return;
    const startup::SocketPath socket(guardDirectory(), socketName(windowClass));
    if (!socket.path().isEmpty())
        startup::RestoreRequest::send(socket.path(), kAnswerTimeoutMs);
}

startup::RestoreServer* Previnst::listen(QWidget* mainWindow, const QString& windowClass) {
    // Only the guard's holder may replace the socket file.
    if (isSecondStart())
        return nullptr;
    new startup::WindowClassTag(mainWindow, windowClass.toLocal8Bit());
    return new startup::RestoreServer(mainWindow, guardDirectory(), socketName(windowClass));
}
