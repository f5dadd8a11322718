// Both programs as built, as real processes on a display that no window manager manages: nothing
// activates their windows but the programs themselves. Run through
// tests/support/with-xvfb.sh --no-window-manager.
#include "tests/programs/ProgramProcess.h"
#include "tests/support/X11Desktop.h"

#include "tests/support/TestDatabase.h"

#include <QPoint>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using testsupport::RawSubscriber;

struct Program {
    const char* name;
    const char* path;
    const char* windowClass;
    QPoint nameBox; // the middle of the name search box, in the window's client area
    int tabsFromNameBoxToGrid;
};

void PrintTo(const Program& program, std::ostream* os) {
    *os << program.name;
}

const Program kZarvik{"tb_zarvik", TB_ZARVIK_PATH, "TGlFrameFull", {145 + 48 + 20, 30}, 4};
const Program kRayon{"tb_zarvik_rayon", TB_ZARVIK_RAYON_PATH, "TGlFrame", {56 + 20, 30}, 5};

constexpr int kStartTimeoutMs = 30000;

// The window holding the X input focus, empty when none does (PointerRoot, as a bare server starts).
QString inputFocus() {
    return x11::runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
}

// A left click, as XTEST gives it, and nothing else: no window manager activates anything.
void clickAt(const QString& window, QPoint at) {
    x11::runTool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// What a window manager sends when the user closes a window: WM_DELETE_WINDOW.
bool askToClose(const QString& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.toULong();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
    XCloseDisplay(display);
    return sent;
}

class BareX11 : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY; run through tests/support/with-xvfb.sh --no-window-manager";
        if (!x11::toolsAvailable())
            GTEST_SKIP() << "xdotool, xprop, xwininfo, xev or stdbuf missing";
        ASSERT_FALSE(x11::runTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                         .contains(QStringLiteral("window id")))
            << "a window manager runs on this display";
        ASSERT_TRUE(m_runtime.isValid());
    }

    ProgramProcess& start(const Program& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process = std::make_unique<ProgramProcess>(QString::fromLocal8Bit(program.path),
                                                     QString::fromStdString(m_db.dir().string()), env);
        return *m_process;
    }

    static QString waitForMainWindow(ProgramProcess& process, const Program& program) {
        return ::waitForMainWindow(process, QString::fromLatin1(program.windowClass), kStartTimeoutMs);
    }

    bool hasPhone(int pid, const std::string& phone) const {
        return m_db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = " + std::to_string(pid) +
                             " AND N_TELEFONA = '" + phone + "'") == 1;
    }

    QTemporaryDir m_runtime;
    testsupport::TestDatabase m_db;
    std::unique_ptr<ProgramProcess> m_process; // last: it ends before the folders go
};

std::string programName(const ::testing::TestParamInfo<Program>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, BareX11, ::testing::Values(kZarvik, kRayon), programName);

// The first click into the window is also its first activation, which hands the focus to the grid:
// the click must still leave the focus in the clicked box. What the box holds is told by the rows it
// lists: the number typed into the grid afterwards lands on the first of them.
TEST_P(BareX11, ClickIntoASearchBoxOfAnInactiveWindowFocusesTheBox) {
    const Program& program = GetParam();
    m_db.insert({
        RawSubscriber{.pid = 1, .phone = "11111", .name = "Ivanov"},
        RawSubscriber{.pid = 2, .phone = "22222", .name = "Petrov A."},
        RawSubscriber{.pid = 3, .phone = "33333", .name = "Petrova B."},
    });
    ProgramProcess& process = start(program);
    const QString window = waitForMainWindow(process, program);
    ASSERT_FALSE(window.isEmpty()) << "no main window";
    ASSERT_NE(inputFocus(), window) << "something activated the window before the click";

    clickAt(window, program.nameBox);
    // The program asks the server for the focus as it takes the click; keys typed before would go
    // wherever the pointer is.
    ASSERT_TRUE(x11::waitUntil([&] { return inputFocus() == window; }))
        << "the window did not take the focus";
    x11::typeText(QStringLiteral("Petrov")); // lists Petrov A. and Petrova B.
    x11::pressKeys(QStringList(program.tabsFromNameBoxToGrid, QStringLiteral("Tab")));
    x11::typeText(QStringLiteral("777"));
    x11::pressKeys({QStringLiteral("Down")}); // stores Petrov A.'s number

    EXPECT_TRUE(x11::waitUntil([&] { return hasPhone(2, "777"); })) << "Petrov A.'s number was not stored";
    EXPECT_TRUE(hasPhone(1, "11111")) << "the typing went into the grid";
    EXPECT_TRUE(hasPhone(3, "33333"));
    EXPECT_EQ(m_db.queryInt("SELECT COUNT(*) FROM TSPR"), 3);

    ASSERT_TRUE(askToClose(window));
    ASSERT_TRUE(process.waitForExit(kStartTimeoutMs)) << "kept running";
    EXPECT_TRUE(process.exitedNormally());
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace
