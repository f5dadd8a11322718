/*
 * Drives and inspects the X desktop by running xdotool, xprop and xwininfo as short-lived child
 * processes and reading their output. Window ids travel as the decimal strings xdotool prints.
 * Input helpers activate a window before sending keys or clicks to it. WindowCreationWatch keeps
 * one xev process on the root window for its lifetime and collects its output. It uses a root
 * property change of its own as a marker to know when xev has caught up.
 */
#include "tests/support/X11Desktop.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace x11 {

// Waits at most 5 s and returns whatever output there is. A tool that could not start or did not
// finish gives an empty or partial string, with no error.
QString runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(5000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

namespace {

// Root window property that sync() changes as its marker.
const QString kMarkAtom = QStringLiteral("ZARVIK_TEST_MARK");

QStringList lines(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QString xdotool(const QStringList& args) {
    return runTool(QStringLiteral("xdotool"), args);
}

// One getwindowpid call per window; a window without a pid reads as 0 and is kept only when pid is
// 0.
QStringList filteredByPid(const QStringList& windows, qint64 pid) {
    QStringList own;
    for (const QString& window : windows) {
        if (pidOfWindow(window) == pid)
            own << window;
    }
    return own;
}

} // namespace

bool toolsAvailable() {
    for (const char* tool : {"xdotool", "xprop", "xwininfo", "xev", "stdbuf"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

// The condition is checked before the deadline, so one that already holds returns true even with a
// zero timeout; otherwise it is re-checked every 50 ms.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString activeWindow() {
    return xdotool({QStringLiteral("getactivewindow")});
}

bool isHidden(const QString& window) {
    return runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
        .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
}

bool isViewable(const QString& window) {
    return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QStringLiteral("Map State: IsViewable"));
}

QStringList windowsOfClass(const QString& windowClass) {
    // Anchored: "TGlFrame" is a prefix of "TGlFrameFull".
    return lines(xdotool({QStringLiteral("search"), QStringLiteral("--class"), u'^' + windowClass + u'$'}));
}

QStringList windowsOfPid(qint64 pid) {
    return lines(xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)}));
}

qint64 pidOfWindow(const QString& window) {
    return xdotool({QStringLiteral("getwindowpid"), window}).toLongLong();
}

QStringList windowsOfClassAndPid(const QString& windowClass, qint64 pid) {
    return filteredByPid(windowsOfClass(windowClass), pid);
}

QStringList windowsTitledAndPid(const QString& title, qint64 pid) {
    // Escaped and anchored, so only the exact title matches and characters such as '(' or '.' in
    // it are taken literally.
    const QString pattern = u'^' + QRegularExpression::escape(title) + u'$';
    return filteredByPid(lines(xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern})), pid);
}

void minimise(const QString& window) {
    xdotool({QStringLiteral("windowminimize"), window});
}

void moveTo(const QString& window, int x, int y) {
    // --sync makes xdotool wait until the move has happened.
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(x),
             QString::number(y)});
}

void close(const QString& window) {
    // The window is activated first, so the Alt+F4 goes to the window manager while this window is
    // the active one.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("alt+F4")});
}

void pressReturn(const QString& window) {
    // Real input to the focused window. With "key --window" xdotool sends the release to the window the
    // press has just closed, fails, and leaves Return held down (and repeating) in the server.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
             QStringLiteral("Return")});
}

bool activate(const QString& window) {
    // Success is judged by activeWindow() naming this window within waitUntil's default 10 s, not
    // by xdotool's result.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    return waitUntil([&] { return activeWindow() == window; });
}

bool clickAt(const QString& window, int x, int y) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    const bool active = waitUntil([&] { return activeWindow() == window; });
    // Under openbox a click can reach the program after keys sent right behind it.
    QThread::msleep(300);
    return active;
}

void typeText(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void pressKeys(const QStringList& keys) {
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

void click(const QString& window, int x, int y) {
    // Unlike clickAt, this neither waits for the window to become active nor reports whether it
    // did.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("mousemove"),
             QStringLiteral("--window"), window, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
}

// substructure on the root window reports top-level windows as they are created (CreateNotify);
// property reports the marker changes sync() waits for.
WindowCreationWatch::WindowCreationWatch() {
    // Line-buffered, or xev's events would sit in its stdio buffer.
    m_xev.start(QStringLiteral("stdbuf"),
                {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-root"),
                 QStringLiteral("-event"), QStringLiteral("substructure"), QStringLiteral("-event"),
                 QStringLiteral("property")});
    // The watch counts as running only when xev started and a first marker came back, showing it
    // has selected its events.
    m_watching = m_xev.waitForStarted() && sync();
}

WindowCreationWatch::~WindowCreationWatch() {
    // xev does not end on its own, so it is killed and reaped.
    m_xev.kill();
    m_xev.waitForFinished();
}

QStringList WindowCreationWatch::created() {
    // A dead watcher gives a non-empty placeholder, so a test expecting no new windows fails
    // instead of passing.
    if (!sync())
        return {QStringLiteral("(the watcher stopped answering)")};
    // Each CreateNotify block names the new window in hex on its next line. The whole log since
    // construction is parsed each time, so all windows created so far are returned; window
    // 0x1e00003 becomes "31457283", the form xdotool uses.
    static const QRegularExpression createNotify(
        QStringLiteral(R"(CreateNotify event[^\n]*\n\s*parent 0x[0-9a-f]+, window (0x[0-9a-f]+))"));
    QStringList windows;
    auto it = createNotify.globalMatch(QString::fromLatin1(m_events));
    while (it.hasNext()) {
        bool ok = false;
        windows << QString::number(it.next().captured(1).toULongLong(&ok, 16));
    }
    return windows;
}

// The X server reports events in order: once the watcher has seen our own property change on the root
// window, it has also seen everything that happened before it. Until xev has selected its events the
// change goes unseen, so it is repeated.
bool WindowCreationWatch::sync() {
    // xev prints the atom name in parentheses for each change of it; the count before this call
    // tells a new marker from earlier ones.
    const QByteArray mark = '(' + kMarkAtom.toLatin1() + ')';
    const qsizetype seen = m_events.count(mark);
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_xev.state() != QProcess::NotRunning) {
        // Each round sets a new counter value and waits 500 ms for it before setting again, for 10
        // s in total or until xev ends.
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("-f"), kMarkAtom, QStringLiteral("32c"),
                 QStringLiteral("-set"), kMarkAtom, QString::number(++m_marks)});
        const QDeadlineTimer retry(500);
        while (!retry.hasExpired()) {
            m_xev.waitForReadyRead(50);
            m_events += m_xev.readAllStandardOutput();
            if (m_events.count(mark) > seen)
                return true;
        }
    }
    return false;
}

} // namespace x11
