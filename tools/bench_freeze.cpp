// bench_freeze: does the real tb_zarvik window answer while long actions run? Starts the program for each
// run, sends the action's key or click with XTEST and, every 20 ms until the action has ended, a harmless key
// and a repaint request (XClearArea with exposures on a small square of the main window). A probe is
// answered by the first X Damage of the window that covers the square; the key was queued before it, so the
// answer means both were taken. Ends of actions: the jump's grid repaint after the window answers again,
// the bell of a search that found nothing, the unmapping of the wait's dialog after Esc.
// Run on a display with a window manager (tests/support/with-xvfb.sh); see BENCHMARKS.md.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// After Qt: the X headers define names Qt uses.
#include "tools/XDisplayBench.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using xbench::Clock;
using xbench::msSince;
using xbench::Spread;
using xbench::spreadOf;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string cell(const std::vector<double>& v) {
    if (v.empty())
        return "–";
    const Spread s = spreadOf(v);
    char text[80];
    std::snprintf(text, sizeof text, "%.0f (%.0f–%.0f)", s.median, s.min, s.max);
    return text;
}

// Window-relative places from the window's layout: the name box, the navigator's Last and Insert, the grid.
constexpr int kNameBoxX = 280, kNameBoxY = 30;
constexpr int kLastX = 727, kInsertX = 747, kNavigatorY = 58;
constexpr int kFriendsX = 62, kFriendsY = 265; // BitBtn1, "Друзья", in the group box
constexpr int kGridTop = 60;
constexpr int kScrollBarX = 790, kThumbTopY = 88, kScrollBarBottomY = 430;
constexpr int kProbeSize = 5;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // a window gone before we asked about it
}

struct Probe {
    Clock::time_point sent;
    std::optional<double> latency;
};

class Session {
public:
    Session() {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            throw std::runtime_error("no display");
        XSetErrorHandler(ignoreErrors);
        m_damageEvent = xbench::requireDamageAndXTest(m_dpy);
        int error = 0, major = 0, minor = 0;
        int opcode = 0;
        major = XkbMajorVersion;
        minor = XkbMinorVersion;
        if (!XkbQueryExtension(m_dpy, &opcode, &m_xkbEvent, &error, &major, &minor))
            throw std::runtime_error("the display lacks XKB");
        XkbSelectEventDetails(m_dpy, XkbUseCoreKbd, XkbBellNotify, XkbAllBellEventsMask,
                              XkbAllBellEventsMask);
        XSelectInput(m_dpy, DefaultRootWindow(m_dpy), SubstructureNotifyMask);
        m_netWmName = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
        XSync(m_dpy, False);
    }
    ~Session() {
        forget();
        XCloseDisplay(m_dpy);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A keysym on a keycode of its own, so XTEST can type it whatever the keyboard map. Done before the
    // program starts, so it reads the map once.
    KeyCode keycodeFor(KeySym sym) { return xbench::keycodeFor(m_dpy, sym); }

    // The program's main window once it is viewable.
    bool findMain(const char* windowClass) {
        pump(0);
        m_main = xbench::findWindowOfClass(m_dpy, DefaultRootWindow(m_dpy), windowClass);
        if (!m_main)
            return false;
        XWindowAttributes attrs;
        XGetWindowAttributes(m_dpy, m_main, &attrs);
        if (attrs.map_state != IsViewable)
            return false;
        m_height = attrs.height;
        m_damage = XDamageCreate(m_dpy, m_main, XDamageReportRawRectangles);
        XSync(m_dpy, False);
        return true;
    }

    void forget() {
        if (m_damage)
            XDamageDestroy(m_dpy, m_damage);
        m_damage = 0;
        m_main = 0;
        m_watched.clear();
        m_probes.clear();
        m_dialogs.clear();
        m_bell.reset();
        resetMarks();
        XSync(m_dpy, False);
    }

    Clock::time_point key(KeyCode code, unsigned modifiers = 0) {
        pump(0);
        const KeyCode control = XKeysymToKeycode(m_dpy, XK_Control_L);
        if (modifiers & ControlMask)
            XTestFakeKeyEvent(m_dpy, control, True, CurrentTime);
        const auto t0 = Clock::now();
        XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
        if (modifiers & ControlMask)
            XTestFakeKeyEvent(m_dpy, control, False, CurrentTime);
        XFlush(m_dpy);
        return t0;
    }

    // Moves the pointer to the main window's point and presses the button; returns the point on the root.
    std::pair<int, int> pressAt(int x, int y) {
        pump(0);
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(m_dpy, m_main, DefaultRootWindow(m_dpy), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_dpy, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(m_dpy, 1, True, CurrentTime);
        XFlush(m_dpy);
        return {rootX, rootY};
    }

    Clock::time_point click(int x, int y) {
        pressAt(x, y);
        sleepMs(15);
        // A button acts on the release.
        const auto t0 = Clock::now();
        XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
        XFlush(m_dpy);
        return t0;
    }

    // Drags the pointer from one place to another with the button down; returns when the pointer got there.
    Clock::time_point drag(int x, int y, int toY) {
        const auto [rootX, rootY] = pressAt(x, y);
        for (int step = 1; step <= 5; ++step) {
            sleepMs(10);
            XTestFakeMotionEvent(m_dpy, -1, rootX, rootY + (toY - y) * step / 5, CurrentTime);
            XFlush(m_dpy);
        }
        const auto t0 = Clock::now();
        XTestFakeButtonEvent(m_dpy, 1, False, CurrentTime);
        XFlush(m_dpy);
        return t0;
    }

    // A harmless key, then a repaint request of a small square at the bottom left (the status bar: no
    // dialog covers it).
    void probe(KeyCode harmless) {
        XTestFakeKeyEvent(m_dpy, harmless, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, harmless, False, CurrentTime);
        m_probes.push_back({Clock::now(), {}});
        XClearArea(m_dpy, m_main, kProbeX, m_height - 8, kProbeSize, kProbeSize, True);
        XFlush(m_dpy);
    }

    // Handles the events that came, waiting up to waitMs for the first.
    void pump(int waitMs) {
        if (!XPending(m_dpy)) {
            pollfd fd{ConnectionNumber(m_dpy), POLLIN, 0};
            if (poll(&fd, 1, waitMs) <= 0)
                return;
        }
        while (XPending(m_dpy)) {
            XEvent e;
            XNextEvent(m_dpy, &e);
            handle(e);
        }
    }

    // Probes for msTotal, one every 20 ms, while until() is false.
    template <class Until> void probeWhile(KeyCode harmless, int msTotal, Until until) {
        const auto t0 = Clock::now();
        auto next = t0;
        while (msSince(t0) < msTotal && !until()) {
            if (Clock::now() >= next) {
                // Without probes (for the processor time of the work alone) the ends are still watched.
                static const bool quiet = qEnvironmentVariableIsSet("BENCH_FREEZE_NO_PROBES");
                if (!quiet)
                    probe(harmless);
                next += std::chrono::milliseconds(20);
            }
            pump(std::max(0, static_cast<int>(msBetween(Clock::now(), next))));
        }
    }

    bool probesAnswered(double withinMs) const {
        return std::all_of(m_probes.begin(), m_probes.end(),
                           [&](const Probe& p) { return p.latency || msSince(p.sent) < withinMs; });
    }

    struct Dialog {
        std::string title;
        Clock::time_point mapped;
        std::optional<Clock::time_point> unmapped;
    };

    std::vector<Probe> m_probes;
    std::vector<Dialog> m_dialogs;
    std::optional<Clock::time_point> m_bell;
    std::optional<Clock::time_point> m_firstDamage, m_firstGridDamage;
    Clock::time_point m_lastGridDamage;

    void resetMarks() {
        m_firstDamage.reset();
        m_firstGridDamage.reset();
        m_lastGridDamage = Clock::now();
    }

    const Dialog* lastDialog(const std::string& title, Clock::time_point after) const {
        for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
            if (it->title == title && it->mapped >= after)
                return &*it;
        }
        return nullptr;
    }
    bool dialogOpen(const std::string& title) const {
        return std::any_of(m_dialogs.begin(), m_dialogs.end(),
                           [&](const Dialog& d) { return d.title == title && !d.unmapped; });
    }

private:
    static constexpr int kProbeX = 3;

    void handle(const XEvent& e) {
        const auto now = Clock::now();
        if (e.type == m_damageEvent + XDamageNotify) {
            const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
            const XRectangle& r = d.area;
            const int probeY = m_height - 8;
            const bool coversProbe = r.x <= kProbeX && r.y <= probeY &&
                                     r.x + r.width >= kProbeX + kProbeSize &&
                                     r.y + r.height >= probeY + kProbeSize;
            if (coversProbe) {
                for (Probe& p : m_probes) {
                    if (!p.latency)
                        p.latency = msBetween(p.sent, now);
                }
            }
            const bool probeOnly = coversProbe && r.width <= kProbeSize && r.height <= kProbeSize;
            if (!probeOnly && !m_firstDamage)
                m_firstDamage = now;
            if (r.y >= kGridTop && r.height >= 40) {
                if (!m_firstGridDamage)
                    m_firstGridDamage = now;
                m_lastGridDamage = now;
            }
        } else if (e.type == m_xkbEvent) {
            if (reinterpret_cast<const XkbAnyEvent&>(e).xkb_type == XkbBellNotify)
                m_bell = now;
        } else if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(m_dpy)) {
            XSelectInput(m_dpy, e.xcreatewindow.window, StructureNotifyMask);
            m_watched[e.xcreatewindow.window] = -1;
        } else if (e.type == MapNotify && e.xmap.event == e.xmap.window && e.xmap.window != m_main &&
                   m_watched.count(e.xmap.window)) {
            const std::string title = titleOf(e.xmap.window);
            if (!title.empty()) {
                m_watched[e.xmap.window] = static_cast<int>(m_dialogs.size());
                m_dialogs.push_back({title, now, {}});
            }
        } else if (e.type == UnmapNotify && e.xunmap.event == e.xunmap.window) {
            const auto it = m_watched.find(e.xunmap.window);
            if (it != m_watched.end() && it->second >= 0) {
                m_dialogs[it->second].unmapped = now;
                it->second = -1;
            }
        }
    }

    std::string titleOf(::Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_dpy, w, m_netWmName, 0, 256, False, m_utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            title.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return title;
    }

    Display* m_dpy = nullptr;
    ::Window m_main = 0;
    int m_height = 0;
    Damage m_damage = 0;
    int m_damageEvent = 0, m_xkbEvent = 0;
    Atom m_netWmName = 0, m_utf8 = 0;
    std::map<::Window, int> m_watched; // window → index of its open dialog, -1 when none
};

struct Keys {
    KeyCode harmless, end, escape, ret, f, q;
    std::vector<KeyCode> rareName;
};

struct Figures {
    std::vector<double> latencies, total, firstRepaint, fromStart, cpu;
    int sent = 0, answered = 0, runs = 0, failed = 0;
};

const char* const kReadTitle = "Чтение записей";
const char* const kFindTitle = "Поиск";

enum class Action { CtrlEnd, CtrlEndEsc, Last, Find, FindEsc, Insert, FindHeld, ScrollBar, Group };

const char* nameOf(Action a) {
    switch (a) {
    case Action::CtrlEnd:
        return "Ctrl+End right after the window shows";
    case Action::CtrlEndEsc:
        return "Ctrl+End, Esc after 1 s (Esc to the wait given up)";
    case Action::Last:
        return "navigator's Last right after the window shows";
    case Action::Find:
        return "find dialog right after the window shows, a text no row holds, Enter";
    case Action::FindEsc:
        return "find dialog as above, Esc after 1 s (Esc to the wait given up)";
    case Action::Insert:
        return "navigator's Insert right after the name of a rare subscriber typed (to the first grid "
               "repaint)";
    case Action::FindHeld:
        return "find dialog once the start-up list is read, a text no row holds, Enter";
    case Action::ScrollBar:
        return "scroll bar's thumb dragged to the bottom once the first rows show";
    case Action::Group:
        return "the friends group's button once the first rows show (its list, then its count)";
    }
    return "";
}

class Program {
public:
    Program(const QString& path, const QString& dir) {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_process.setProcessEnvironment(m_env);
        m_process.setWorkingDirectory(dir);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(path, {});
        if (!m_process.waitForStarted())
            throw std::runtime_error("the program did not start");
        m_started = Clock::now();
    }
    ~Program() {
        m_process.kill();
        m_process.waitForFinished();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Clock::time_point started() const { return m_started; }

    // Processor time of the program so far (user and system; the embedded engine runs inside it).
    double cpuMs() const {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(m_process.processId()) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char text[1024] = {};
        const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = 0;
        // Fields after the command's closing parenthesis: utime is the 14th field, stime the 15th.
        const char* p = std::strrchr(text, ')');
        unsigned long long utime = 0, stime = 0;
        if (!p ||
            std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
            return 0;
        return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
    QProcess m_process;
    Clock::time_point m_started;
};

constexpr int kLimit = 60000;

// One run of an action on a freshly started program; adds to the figures.
void runOnce(Session& s, const Keys& k, const QString& program, const QString& dir, Action action,
             Figures& out) {
    s.forget();
    Program tb(program, dir);
    while (!s.findMain("TGlFrameFull")) {
        if (msSince(tb.started()) > kLimit)
            throw std::runtime_error("no TGlFrameFull window");
        sleepMs(20);
    }
    const auto shown = Clock::now();
    // The window manager activates the window and the grid takes the focus.
    static const int settle = qEnvironmentVariableIntValue("BENCH_FREEZE_SETTLE_MS");
    s.probeWhile(k.harmless, settle > 0 ? settle : 300, [] { return false; });
    if (action == Action::FindHeld) {
        // The start-up list read to its end first: the search runs over rows held.
        s.resetMarks();
        s.probeWhile(k.harmless, kLimit, [&] {
            return msSince(s.m_lastGridDamage) > 2000 && msSince(shown) > 12000 && s.probesAnswered(100);
        });
    }
    if (action == Action::Find || action == Action::FindEsc || action == Action::FindHeld) {
        s.key(k.f, ControlMask);
        s.probeWhile(k.harmless, 5000, [&] { return s.dialogOpen(kFindTitle); });
        sleepMs(300);
        for (int i = 0; i < 3; ++i) {
            s.key(k.q);
            sleepMs(40);
        }
        sleepMs(200);
    }
    if (action == Action::ScrollBar || action == Action::Group) {
        // The thumb is there once rows are: wait for the grid's first repaint (10 s at most).
        s.probeWhile(k.harmless, 10000, [&] { return s.m_firstGridDamage.has_value(); });
        s.probeWhile(k.harmless, 200, [] { return false; });
    }
    if (action == Action::Insert) {
        s.probeWhile(k.harmless, 2000, [] { return false; });
        s.click(kNameBoxX, kNameBoxY);
        sleepMs(200);
        for (const KeyCode c : k.rareName) {
            s.key(c);
            sleepMs(60);
        }
    }
    s.m_probes.clear();
    s.resetMarks();
    s.pump(0);
    Clock::time_point t0;
    switch (action) {
    case Action::CtrlEnd:
    case Action::CtrlEndEsc:
        t0 = s.key(k.end, ControlMask);
        break;
    case Action::Last:
        t0 = s.click(kLastX, kNavigatorY);
        break;
    case Action::Find:
    case Action::FindEsc:
    case Action::FindHeld:
        t0 = s.key(k.ret);
        break;
    case Action::Insert:
        t0 = s.click(kInsertX, kNavigatorY);
        break;
    case Action::ScrollBar:
        t0 = s.drag(kScrollBarX, kThumbTopY, kScrollBarBottomY);
        break;
    case Action::Group:
        t0 = s.click(kFriendsX, kFriendsY);
        break;
    }
    s.resetMarks();
    std::optional<Clock::time_point> end;
    std::optional<double> total;
    switch (action) {
    case Action::CtrlEnd:
    case Action::Last:
    case Action::ScrollBar:
    case Action::Group:
        // Ends with the jump: the last grid repaint once the wait's dialog is gone and the window answers.
        s.probeWhile(k.harmless, kLimit, [&] {
            return msSince(s.m_lastGridDamage) > 1500 && !s.dialogOpen(kReadTitle) && s.probesAnswered(100);
        });
        end = s.m_lastGridDamage;
        break;
    case Action::Find:
    case Action::FindHeld:
        s.probeWhile(k.harmless, kLimit, [&] { return s.m_bell.has_value(); });
        end = s.m_bell;
        break;
    case Action::Insert:
        // The window keeps being probed for 2 s after the click.
        s.probeWhile(k.harmless, 2000, [] { return false; });
        end = Clock::now();
        if (s.m_firstGridDamage)
            total = msBetween(t0, *s.m_firstGridDamage);
        break;
    case Action::CtrlEndEsc:
    case Action::FindEsc: {
        const char* title = action == Action::CtrlEndEsc ? kReadTitle : kFindTitle;
        s.probeWhile(k.harmless, 1000, [] { return false; });
        const Session::Dialog* d = s.lastDialog(title, t0);
        if (!d || d->unmapped) {
            std::fprintf(stderr, "%s: no wait dialog open 1 s after the key\n", nameOf(action));
            ++out.failed;
            return;
        }
        const auto esc = s.key(k.escape);
        s.probeWhile(k.harmless, 10000, [&] {
            const Session::Dialog* open = s.lastDialog(title, t0);
            return open && open->unmapped;
        });
        if (const Session::Dialog* gone = s.lastDialog(title, t0); gone && gone->unmapped) {
            end = gone->unmapped;
            total = msBetween(esc, *end);
        }
        break;
    }
    }
    const double cpu = tb.cpuMs();
    // No new probes; the ones sent get time to be answered.
    const auto stop = Clock::now();
    while (msSince(stop) < 2000)
        s.pump(20);
    ++out.runs;
    // For checking by eye where the action left the window (ImageMagick's import).
    if (const QByteArray shot = qgetenv("BENCH_FREEZE_SHOT"); !shot.isEmpty())
        if (std::system(("import -window root '" + shot.toStdString() + "'").c_str()) != 0)
            std::fprintf(stderr, "no screenshot\n");
    if (!end) {
        std::fprintf(stderr, "%s: no end seen\n", nameOf(action));
        ++out.failed;
        return;
    }
    out.total.push_back(total ? *total : msBetween(t0, *end));
    out.fromStart.push_back(msBetween(tb.started(), *end));
    out.cpu.push_back(cpu);
    if (s.m_firstDamage)
        out.firstRepaint.push_back(msBetween(t0, *s.m_firstDamage));
    double worst = 0, worstAt = 0;
    for (const Probe& p : s.m_probes) {
        if (p.sent > *end)
            continue; // sent after the action ended
        ++out.sent;
        if (p.latency) {
            ++out.answered;
            out.latencies.push_back(*p.latency);
            if (*p.latency > worst) {
                worst = *p.latency;
                worstAt = msBetween(t0, p.sent);
            }
        }
    }
    std::fprintf(stderr,
                 "%s: ended %.0f ms after the key; slowest probe %.0f ms, sent %.0f ms after the key\n",
                 nameOf(action), msBetween(t0, *end), worst, worstAt);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: bench_freeze TB_ZARVIK DIRECTORY_WITH_ZARVIK.FDB [runs] [label] [actions]\n"
                     "actions: digits, 1 Ctrl+End, 2 Ctrl+End and Esc, 3 Last, 4 find, 5 find and Esc,\n"
                     "6 Insert, 7 find over the rows held, 8 scroll bar to the bottom, 9 a group's button;\n"
                     "1 to 8 by default\n";
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string label = argc > 4 ? argv[4] : "";
    const std::string which = argc > 5 ? argv[5] : "12345678";
    try {
        Session s;
        Keys k{};
        k.harmless = s.keycodeFor(XK_F20);
        k.end = s.keycodeFor(XK_End);
        k.escape = s.keycodeFor(XK_Escape);
        k.ret = s.keycodeFor(XK_Return);
        k.f = s.keycodeFor(XK_f);
        k.q = s.keycodeFor(XK_q);
        // "зарвина э.я.": a surname of the generated directories; the last keys match a handful of rows.
        for (const KeySym sym :
             {XK_Cyrillic_ze, XK_Cyrillic_a, XK_Cyrillic_er, XK_Cyrillic_ve, XK_Cyrillic_i, XK_Cyrillic_en,
              XK_Cyrillic_a, XK_space, XK_Cyrillic_e, XK_period, XK_Cyrillic_ya, XK_period})
            k.rareName.push_back(s.keycodeFor(sym));
        sleepMs(300);
        std::printf(
            "| build | action | runs | action: key to end, ms | key to first repaint, ms | program start to "
            "end, ms | processor time, start to end, ms | probes sent | answered | probe latency median, ms "
            "| max, ms |\n");
        for (const char digit : which) {
            const auto action = static_cast<Action>(digit - '1');
            Figures f;
            for (int i = 0; i < runs; ++i)
                runOnce(s, k, program, dir, action, f);
            const Spread lat = spreadOf(f.latencies);
            std::printf("| %s | %s | %d%s | %s | %s | %s | %s | %d | %d | %.1f | %.1f |\n", label.c_str(),
                        nameOf(action), f.runs,
                        f.failed ? (" (" + std::to_string(f.failed) + " without an end)").c_str() : "",
                        cell(f.total).c_str(), cell(f.firstRepaint).c_str(), cell(f.fromStart).c_str(),
                        cell(f.cpu).c_str(), f.sent, f.answered, lat.median, lat.max);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_freeze: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
