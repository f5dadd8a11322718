#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The desktop seen from outside, through xdotool, xprop and xev. Window ids are decimal strings.
namespace x11 {

// Runs a command-line tool and returns its trimmed standard output.
QString runTool(const QString& program, const QStringList& args);

// Whether the command-line tools these helpers use are installed.
bool toolsAvailable();

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

QString activeWindow();
// Minimised: the window manager sets _NET_WM_STATE_HIDDEN.
bool isHidden(const QString& window);
bool isViewable(const QString& window);
// Mapped or not; the class part of WM_CLASS must match exactly.
QStringList windowsOfClass(const QString& windowClass);
// Windows carrying the process id in _NET_WM_PID.
QStringList windowsOfPid(qint64 pid);
qint64 pidOfWindow(const QString& window);
QStringList windowsOfClassAndPid(const QString& windowClass, qint64 pid);
QStringList windowsTitledAndPid(const QString& title, qint64 pid);

void minimise(const QString& window);
void moveTo(const QString& window, int x, int y);
// As the user closes a window: Alt+F4 to the window manager, which asks the program to close it.
void close(const QString& window);
void pressReturn(const QString& window);
// A left click at a point of the window's client area, as the user clicks.
void click(const QString& window, int x, int y);

// Real input, as a user gives it, to whatever window has the focus (XTEST through xdotool).
// Brings a window to the front as clicking its title bar does, and waits until it is active.
bool activate(const QString& window);
// A left click at a point of the window's client area; waits until the window is active.
bool clickAt(const QString& window, int x, int y);
// Latin text and key names ("Tab", "Down", "ctrl+f").
void typeText(const QString& text);
void pressKeys(const QStringList& keys);

// Records the top-level windows created on the screen from construction on, so a process that ends
// quickly can still be caught having made a window.
class WindowCreationWatch {
public:
    WindowCreationWatch();
    ~WindowCreationWatch();
    WindowCreationWatch(const WindowCreationWatch&) = delete;
    WindowCreationWatch& operator=(const WindowCreationWatch&) = delete;

    // False when the watcher could not be started.
    bool isWatching() const { return m_watching; }
    // Windows created until now; every earlier request to the X server is accounted for.
    QStringList created();

private:
    bool sync();

    QProcess m_xev;
    QByteArray m_events;
    int m_marks = 0;
    bool m_watching = false;
};

} // namespace x11
