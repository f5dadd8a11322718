#pragma once

#include <QString>

class QWidget;

namespace startup {
class RestoreServer;
}

// Single-instance guard shared by both programs: one running instance per user session.
// The guard is an flock on <runtime dir>/Pelmor_SmallTS.lock; the running main window answers on the
// local socket <runtime dir>/Pelmor_SmallTS.<window class>. Only a folder of the user's that nobody else
// can write to is used; without one the program runs without the guard (see unguardedReason).
class Previnst {
public:
    static constexpr const char* kGuardName = "Pelmor_SmallTS";

    // Runs the guard once, before the application title is set or any window is created; later calls
    // return the same answer. True when this start is a second start: another process of the user holds
    // the guard. The lock descriptor belongs to the process and stays open until it ends; the kernel
    // releases the lock then, also after a crash or kill -9.
    static bool isSecondStart();

    // Empty when the guard is held. Otherwise why it could not be taken, for the user: no safe folder,
    // or something that is not a lock file of the user's under the lock's name. Such a start runs
    // without the guard and without the restore socket.
    static QString unguardedReason();

    // First start, before the application object exists: where $XDG_RUNTIME_DIR is unset or unsafe, the
    // guard's own folder (the user's, closed to others) becomes this process's runtime folder, so Qt
    // finds one and stays quiet. A second start decides from the original environment the same way.
    static void provideRuntimeDir();

    // Second start: asks the running main window of this window class to restore and come to the
    // front, and waits briefly for its answer. Silently does nothing when no such window answers.
    static void restoreRunningWindow(const QString& windowClass);

    // First start, once the main window exists: answers restore requests for it and gives its X11
    // window the class name. The returned server is owned by the window; null on a second start or
    // without the guard.
    static startup::RestoreServer* listen(QWidget* mainWindow, const QString& windowClass);
};
