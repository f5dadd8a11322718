// bench_keyscreen: key to screen in the real tb_zarvik window. Sends keys into the name box with XTEST
// and waits for the X Damage events of the window: the grid's first repaint after a key, the last
// repaint while rows arrive, and how soon the window answers keys sent while a whole result streams in.
// Run on a display with a window manager (tests/support/with-xvfb.sh); see BENCHMARKS.md.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// After Qt: the X headers define names Qt uses.
#include "tools/XDisplayBench.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using xbench::Clock;
using xbench::msSince;
using xbench::Spread;
using xbench::spreadOf;

std::string cell(const Spread& s) {
    char text[80];
    std::snprintf(text, sizeof text, "%.1f (%.1f–%.1f)", s.median, s.min, s.max);
    return text;
}

// Window-relative places, taken from the window's layout: the name box and the grid below the boxes.
constexpr int kNameBoxX = 280, kNameBoxY = 30;
constexpr int kBoxesBottom = 45, kGridTop = 60;

bool isGridDamage(const XRectangle& r) {
    return r.y >= kGridTop && r.height >= 40;
}
bool isNameBoxDamage(const XRectangle& r) {
    return r.y < kBoxesBottom && r.y + r.height > 15 && r.x < 400 && r.x + r.width > 180 && r.width >= 4;
}

class ProgramWindow {
public:
    ProgramWindow() {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            throw std::runtime_error("no display");
        m_damageEvent = xbench::requireDamageAndXTest(m_dpy);
    }
    ~ProgramWindow() {
        if (m_damage)
            XDamageDestroy(m_dpy, m_damage);
        XCloseDisplay(m_dpy);
    }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool find(const char* windowClass) {
        m_win = xbench::findWindowOfClass(m_dpy, DefaultRootWindow(m_dpy), windowClass);
        if (!m_win)
            return false;
        XWindowAttributes attrs;
        XGetWindowAttributes(m_dpy, m_win, &attrs);
        if (attrs.map_state != IsViewable)
            return false;
        m_damage = XDamageCreate(m_dpy, m_win, XDamageReportRawRectangles);
        XSync(m_dpy, False);
        return true;
    }

    // A keysym on a keycode of its own, so XTEST can type it whatever the keyboard map.
    KeyCode keycodeFor(KeySym sym) {
        const bool mapped = XKeysymToKeycode(m_dpy, sym) != 0;
        const KeyCode code = xbench::keycodeFor(m_dpy, sym);
        if (!mapped)
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the program reads the new map
        return code;
    }

    void clickAt(int x, int y) {
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(m_dpy, m_win, DefaultRootWindow(m_dpy), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_dpy, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
        XFlush(m_dpy);
    }

    // Sends the key (with Shift when asked) and returns when it is on its way.
    Clock::time_point press(KeyCode code, bool shift = false) {
        drain();
        const KeyCode shiftCode = XKeysymToKeycode(m_dpy, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(m_dpy, shiftCode, True, CurrentTime);
        const auto t0 = Clock::now();
        XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_dpy, shiftCode, False, CurrentTime);
        XFlush(m_dpy);
        return t0;
    }

    // Milliseconds from t0 to the first damage that matches, or nothing after timeoutMs.
    std::optional<double> waitFor(Clock::time_point t0, const std::function<bool(const XRectangle&)>& match,
                                  int timeoutMs) {
        while (msSince(t0) < timeoutMs) {
            if (auto r = nextDamage(10)) {
                if (match(*r))
                    return msSince(t0);
            }
        }
        return std::nullopt;
    }

    // Waits until no matching damage came for quietMs; returns the time from t0 to the last one.
    double waitQuiet(Clock::time_point t0, const std::function<bool(const XRectangle&)>& match, int quietMs) {
        double last = msSince(t0);
        auto lastAt = Clock::now();
        while (msSince(lastAt) < quietMs) {
            if (auto r = nextDamage(10); r && match(*r)) {
                last = msSince(t0);
                lastAt = Clock::now();
            }
        }
        return last;
    }

    Clock::time_point lastGridDamage() const { return m_lastGridDamage; }

    void drain() {
        while (nextDamage(0)) {
        }
    }

private:
    std::optional<XRectangle> nextDamage(int waitMs) {
        if (!XPending(m_dpy)) {
            pollfd fd{ConnectionNumber(m_dpy), POLLIN, 0};
            if (poll(&fd, 1, waitMs) <= 0)
                return std::nullopt;
        }
        while (XPending(m_dpy)) {
            XEvent e;
            XNextEvent(m_dpy, &e);
            if (e.type == m_damageEvent + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (isGridDamage(d.area))
                    m_lastGridDamage = Clock::now();
                return d.area;
            }
        }
        return std::nullopt;
    }

    Display* m_dpy = nullptr;
    Clock::time_point m_lastGridDamage = Clock::now();
    ::Window m_win = 0;
    Damage m_damage = 0;
    int m_damageEvent = 0;
};

struct Results {
    std::vector<double> letterFirst, letterLast, clearFirst, clearLast, dotFirst, probes, typing;
    int missedProbes = 0;
};

void oneRun(ProgramWindow& w, KeyCode letter, KeyCode dot, KeyCode backSpace, KeyCode left, KeyCode right,
            Results& out) {
    constexpr int kTimeout = 20000, kQuiet = 500;
    // A letter into the empty name box, then BackSpace back to every subscriber.
    auto t0 = w.press(letter);
    if (auto first = w.waitFor(t0, isGridDamage, kTimeout))
        out.letterFirst.push_back(*first);
    out.letterLast.push_back(w.waitQuiet(t0, isGridDamage, kQuiet));
    t0 = w.press(backSpace);
    if (auto first = w.waitFor(t0, isGridDamage, kTimeout))
        out.clearFirst.push_back(*first);
    out.clearLast.push_back(w.waitQuiet(t0, isGridDamage, kQuiet));

    // "." is in every name: the whole directory streams in while keys that change only the name box's
    // selection (no re-query) probe how soon the window answers.
    t0 = w.press(dot);
    if (auto first = w.waitFor(t0, isGridDamage, kTimeout))
        out.dotFirst.push_back(*first);
    bool selected = false;
    while (msSince(w.lastGridDamage()) < kQuiet && msSince(t0) < kTimeout) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto p0 = w.press(selected ? right : left, true);
        selected = !selected;
        if (const auto at = w.waitFor(p0, isNameBoxDamage, 2000)) {
            out.probes.push_back(*at);
            if (*at > 50)
                std::fprintf(stderr, "slow probe: %.1f ms, %.0f ms after the key\n", *at,
                             std::chrono::duration<double, std::milli>(p0 - t0).count());
        } else
            ++out.missedProbes;
    }
    if (selected) {
        w.press(right, true);
        w.waitQuiet(Clock::now(), isNameBoxDamage, 100);
    }
    t0 = w.press(backSpace);
    w.waitQuiet(t0, isGridDamage, kQuiet);
}

// A whole name typed at a brisk pace, without waiting for the window: each key re-queries, and near
// the end the filter matches a few subscribers in the whole directory, so finding the first rows means
// scanning far. Key to the letter shown in the name box.
void typeName(ProgramWindow& w, const std::vector<KeyCode>& name, KeyCode backSpace, Results& out) {
    for (std::size_t k = 0; k < name.size(); ++k) {
        const auto t0 = w.press(name[k]);
        if (const auto at = w.waitFor(t0, isNameBoxDamage, 5000)) {
            out.typing.push_back(*at);
            if (*at > 50)
                std::fprintf(stderr, "slow key: %.1f ms, letter %zu of the name\n", *at, k + 1);
        }
        const auto next = t0 + std::chrono::milliseconds(120);
        if (Clock::now() < next)
            std::this_thread::sleep_until(next);
    }
    w.waitQuiet(Clock::now(), isGridDamage, 500);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto t0 = w.press(backSpace);
        w.waitFor(t0, isNameBoxDamage, 5000);
    }
    w.waitQuiet(Clock::now(), isGridDamage, 500);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: bench_keyscreen TB_ZARVIK DIRECTORY_WITH_ZARVIK.FDB [runs] [label]\n";
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::string label = argc > 4 ? argv[4] : argv[2];

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess tb;
    tb.setProcessEnvironment(env);
    tb.setWorkingDirectory(dir);
    tb.setProcessChannelMode(QProcess::ForwardedChannels);
    tb.start(program, {});
    if (!tb.waitForStarted())
        return 1;
    int rc = 0;
    try {
        ProgramWindow w;
        const auto start = Clock::now();
        while (!w.find("TGlFrameFull")) {
            if (msSince(start) > 60000)
                throw std::runtime_error("no TGlFrameFull window");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const KeyCode letter = w.keycodeFor(XK_Cyrillic_o), dot = w.keycodeFor(XK_period),
                      backSpace = w.keycodeFor(XK_BackSpace), left = w.keycodeFor(XK_Left),
                      right = w.keycodeFor(XK_Right);
        w.clickAt(kNameBoxX, kNameBoxY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        w.drain();
        // "зарвина э.я.": a surname of the generated directories, lower case (the search ignores case).
        std::vector<KeyCode> name;
        for (const KeySym sym :
             {XK_Cyrillic_ze, XK_Cyrillic_a, XK_Cyrillic_er, XK_Cyrillic_ve, XK_Cyrillic_i, XK_Cyrillic_en,
              XK_Cyrillic_a, XK_space, XK_Cyrillic_e, XK_period, XK_Cyrillic_ya, XK_period})
            name.push_back(w.keycodeFor(sym));
        Results r;
        oneRun(w, letter, dot, backSpace, left, right, r); // warm-up
        r = {};
        for (int i = 0; i < runs; ++i) {
            oneRun(w, letter, dot, backSpace, left, right, r);
            typeName(w, name, backSpace, r);
        }
        const Spread probes = spreadOf(r.probes);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %zu, %d unanswered | %s |\n", label.c_str(),
                    cell(spreadOf(r.letterFirst)).c_str(), cell(spreadOf(r.letterLast)).c_str(),
                    cell(spreadOf(r.clearFirst)).c_str(), cell(spreadOf(r.clearLast)).c_str(),
                    cell(spreadOf(r.dotFirst)).c_str(), cell(probes).c_str(), probes.count, r.missedProbes,
                    cell(spreadOf(r.typing)).c_str());
    } catch (const std::exception& e) {
        std::cerr << "bench_keyscreen: " << e.what() << '\n';
        rc = 1;
    }
    tb.kill();
    tb.waitForFinished();
    return rc;
}
