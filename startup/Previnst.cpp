/*
 * Runs the single-instance guard and ties its result to the restore handshake. The guard folder
 * and the lock state are each worked out once, on first call, and kept in function-local statics,
 * so every later call in the process sees the same answer. The lock path and the socket name both
 * come from that folder and kGuardName, so a first start and a second start of the same user meet
 * at the same files.
 */
#include "startup/Previnst.h"

#include "startup/GuardDirectory.h"
#include "startup/GuardLock.h"
#include "startup/RestoreProtocol.h"
#include "startup/RestoreRequest.h"
#include "startup/RestoreServer.h"
#include "startup/SocketPath.h"
#include "startup/WindowClassTag.h"

#include <QFile>

#include <unistd.h>

namespace {

// Long enough for a busy first instance, short enough that a hung one does not hold up the user.
constexpr int kAnswerTimeoutMs = 3000;

// Resolved on first use only; an empty result means no folder fit for the guard was found, and the
// functions below then run without the guard.
const QString& guardDirectory() {
    static const QString dir = startup::GuardDirectory::resolve(QString::fromLatin1(Previnst::kGuardName));
    return dir;
}

QString lockPath() {
    return guardDirectory() + u'/' + QString::fromLatin1(Previnst::kGuardName) + QStringLiteral(".lock");
}

startup::GuardLock::State guardState() {
    // The lambda runs once, so the state is read from the lock when it is created and never read
    // again.
    static const startup::GuardLock::State state = [] {
        if (guardDirectory().isEmpty())
            return startup::GuardLock::State::Unusable;
        // Never destroyed on purpose: the lock must outlive everything else in the process.
        static const startup::GuardLock* const lock = new startup::GuardLock(lockPath());
        return lock->state();
    }();
    return state;
}

QString socketName(const QString& windowClass) {
    return startup::RestoreProtocol::socketName(QString::fromLatin1(Previnst::kGuardName), windowClass);
}

} // namespace

bool Previnst::isSecondStart() {
    return guardState() == startup::GuardLock::State::HeldByAnother;
}

QString Previnst::unguardedReason() {
    if (guardState() != startup::GuardLock::State::Unusable)
        return {};
    // Unusable has two causes: no folder at all, or a lock file that failed open, fstat, the owner
    // check, or flock with an error other than EWOULDBLOCK.
    if (guardDirectory().isEmpty())
        return QStringLiteral("Не найдена папка, закрытая для других пользователей, для защиты от "
                              "повторного запуска (XDG_RUNTIME_DIR, папка в домашней папке, /tmp/%1-%2). "
                              "Программа работает без этой защиты.")
            .arg(QString::fromLatin1(kGuardName))
            .arg(::getuid());
    return QStringLiteral("Файл защиты от повторного запуска %1 не является вашим обычным файлом. "
                          "Программа работает без этой защиты.")
        .arg(lockPath());
}

void Previnst::provideRuntimeDir() {
    if (guardDirectory().isEmpty())
        return;
    // The variable is written only when it differs from the guard folder.
    if (qgetenv("XDG_RUNTIME_DIR") != QFile::encodeName(guardDirectory()))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(guardDirectory()));
}

void Previnst::restoreRunningWindow(const QString& windowClass) {
    if (guardDirectory().isEmpty())
        return;
    const startup::SocketPath socket(guardDirectory(), socketName(windowClass));
    // SocketPath gives an empty path when a long path's folder cannot be opened, and then no
    // request is sent; the answer of send is not used.
    if (!socket.path().isEmpty())
        startup::RestoreRequest::send(socket.path(), kAnswerTimeoutMs);
}

startup::RestoreServer* Previnst::listen(QWidget* mainWindow, const QString& windowClass) {
    if (isSecondStart())
        return nullptr;
    // The class tag is attached whether or not the guard is held, so the window gets its class
    // even when running unguarded; the window owns it as its QObject parent.
    new startup::WindowClassTag(mainWindow, windowClass.toLocal8Bit());
    // Only the guard's holder may replace the socket file.
    if (guardState() != startup::GuardLock::State::Held)
        return nullptr;
    // The window is the server's QObject parent and so owns it.
    return new startup::RestoreServer(mainWindow, guardDirectory(), socketName(windowClass));
}
