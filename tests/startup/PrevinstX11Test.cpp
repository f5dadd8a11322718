// Real windows under a window manager. Needs DISPLAY with a running window manager:
// run through tests/support/with-xvfb.sh. Windows are inspected from outside with xdotool and xprop.
#include "ProbeChecks.h"
#include "ProbeProcess.h"
#include "tests/support/X11Desktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using x11::activeWindow;
using x11::isHidden;
using x11::runTool;
using x11::waitUntil;
using x11::windowsOfClass;

// The managed window on top of the stack.
QString topmostWindow() {
    // xprop prints the stacking list bottom to top, as "_NET_CLIENT_LIST_STACKING(WINDOW): window
    // id # 0x1a00003, 0x2200003", so the last comma section is the topmost window. With a single
    // window there is no comma, and the section after '#' still drops the label.
    const QString list = runTool(QStringLiteral("xprop"),
                                 {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const QString last = list.section(u',', -1).section(u'#', -1).trimmed();
    bool ok = false;
    // Base 16 also takes the "0x" prefix. Converting the id to decimal gives the same form as the
    // probe's "winid" line. When the property is missing the result is empty, so comparisons fail
    // and waitUntil keeps polling.
    const qulonglong id = last.toULongLong(&ok, 16);
    return ok ? QString::number(id) : QString();
}

// Each Session is its own XDG_RUNTIME_DIR folder. Probes started from one Session share a guard,
// so the second start finds the first. A probe from another Session acts as a separate program.
class Session {
public:
    Session()
        : m_dir(QDir::tempPath() + QStringLiteral("/pvx-XXXXXX")) {}
    // The xcb platform is forced so the probe makes a real window for the window manager. showAs
    // is passed only when set; without it the probe shows its window normally.
    std::unique_ptr<ProbeProcess> start(const QString& windowClass, const QString& showAs = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QStringList args{windowClass};
        if (!showAs.isEmpty())
            args << showAs;
        return std::make_unique<ProbeProcess>(env, args);
    }

private:
    QTemporaryDir m_dir;
};

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. The
// returned id is empty when the "winid" line never came.
QString startFirst(ProbeProcess& probe) {
    EXPECT_FALSE(probe.waitForLine(QStringLiteral("first")).isEmpty()) << qPrintable(probe.errors());
    return probe.waitForLine(QStringLiteral("winid ")).section(u' ', 1);
}

// This ASSERT returns only from this helper. The calling test goes on with its later checks.
void expectSecondStart(ProbeProcess& probe) {
    ASSERT_TRUE(probe.waitForExit());
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.lines(), QStringList{QStringLiteral("second")});
}

class PrevinstX11 : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp skips the test body as well.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY; run through tests/support/with-xvfb.sh";
    }
};

TEST_F(PrevinstX11, MinimisedWindowIsRestoredAndBecomesActive) {
    // The Session is declared before its probes, so the probes are destroyed, and killed, before
    // the guard folder is removed.
    Session session;
    auto first = session.start(kFull, QStringLiteral("--minimized"));
    const QString window = startFirst(*first);
    ASSERT_FALSE(window.isEmpty());
    // Waiting for the minimise to happen makes sure the second start really has a hidden window to
    // restore.
    ASSERT_TRUE(waitUntil([&] { return isHidden(window); })) << "the window manager did not minimise it";
    EXPECT_NE(activeWindow(), window);
    // The window must be found under its own class and not under kRayon, because the restore looks
    // for it by class.
    EXPECT_TRUE(windowsOfClass(kFull).contains(window));
    EXPECT_FALSE(windowsOfClass(kRayon).contains(window));

    auto second = session.start(kFull);
    expectSecondStart(*second);
    EXPECT_TRUE(waitUntil([&] { return !isHidden(window); })) << "still minimised";
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window; }))
        << "active " << qPrintable(activeWindow()) << ", expected " << qPrintable(window);
}

TEST_F(PrevinstX11, WindowBehindAnotherProgramComesToTheFront) {
    // The guard folder of this Session belongs to the kFull program only.
    Session session;
    auto first = session.start(kFull);
    const QString window = startFirst(*first);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == window; }));

    // Another program (its own guard) takes the focus and covers the window.
    Session otherSession;
    auto other = otherSession.start(kRayon);
    const QString otherWindow = startFirst(*other);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == otherWindow; }));
    // Fresh user input there, so the window manager's focus-stealing prevention has a reason to refuse.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), otherWindow,
                                        QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("click"),
                                        QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("a")});

    // This start uses the first Session, so it meets the kFull guard and asks that window to come
    // back.
    auto second = session.start(kFull);
    expectSecondStart(*second);
    // Both conditions are needed, since the window manager can give the focus without raising the
    // window, or raise it without focus.
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window && topmostWindow() == window; }))
        << "active " << qPrintable(activeWindow()) << ", top " << qPrintable(topmostWindow()) << ", expected "
        << qPrintable(window);
}

} // namespace
