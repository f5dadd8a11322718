#pragma once
// What the real-window benchmarks (bench_keyscreen, bench_freeze) share: timing figures and the X
// helpers for finding the program's window and typing any key through XTEST.

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace xbench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Spread {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};
Spread spreadOf(std::vector<double> v);

// Throws unless the display has DAMAGE and XTEST; the first DAMAGE event number.
int requireDamageAndXTest(Display* dpy);
// The first window below w (w included) whose class is windowClass; 0 when there is none.
::Window findWindowOfClass(Display* dpy, ::Window w, const char* windowClass);
// A keycode that types sym: its own, or a spare keycode the keysym is mapped onto (a program running
// already reads the new map only a moment later).
KeyCode keycodeFor(Display* dpy, KeySym sym);

} // namespace xbench
