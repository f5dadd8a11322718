#pragma once

#include <QString>

class QWidget;

namespace startup {
class RestoreServer;
}

// Single-instance guard shared by both programs: one running instance per user session.
// The guard is an flock on <runtime dir>/Pelmor_SmallTS.lock; the running main window answers on the
// local socket <runtime dir>/Pelmor_SmallTS.<window class>.
class Previnst {
public:
    static constexpr const char* kGuardName = "Pelmor_SmallTS";

    // Runs the guard once, before the application title is set or any window is created; later calls
    // return the same answer. True when this start is a second start: another process holds the guard,
    // or the guard cannot be taken at all. The lock descriptor belongs to the process and stays open
    // until it ends; the kernel releases the lock then, also after a crash or kill -9.
    static bool isSecondStart();

    // Second start: asks the running main window of this window class to restore and come to the
    // front, and waits briefly for its answer. Silently does nothing when no such window answers.
    static void restoreRunningWindow(const QString& windowClass);

    // First start, once the main window exists: answers restore requests for it and gives its X11
    // window the class name. The returned server is owned by the window; null on a second start.
    static startup::RestoreServer* listen(QWidget* mainWindow, const QString& windowClass);
};
