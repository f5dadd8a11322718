/*
 * Gathers the shared pieces of the X benchmarks: a median, minimum and maximum over timings, a
 * check for the DAMAGE and XTEST extensions, a depth-first search of the window tree for a window
 * class, and a way to obtain a keycode for any keysym. That last one may change the server's
 * keyboard map when the keysym has no keycode of its own.
 */
#include "tools/XDisplayBench.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace xbench {

Spread spreadOf(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // Sorted {1,2,3,4} has an even count, so the median is (2+3)/2 = 2.5; {1,2,3} gives 2.
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back(), n};
}

int requireDamageAndXTest(Display* dpy) {
    int damageEvent = 0, error = 0, major = 0, minor = 0;
    // XTEST's event and error bases both land in error, which is discarded; only DAMAGE's event
    // base is returned.
    if (!XDamageQueryExtension(dpy, &damageEvent, &error) ||
        !XTestQueryExtension(dpy, &error, &error, &major, &minor))
        throw std::runtime_error("the display lacks DAMAGE or XTEST");
    return damageEvent;
}

::Window findWindowOfClass(Display* dpy, ::Window w, const char* windowClass) {
    XClassHint hint;
    if (XGetClassHint(dpy, w, &hint)) {
        const bool match = hint.res_class && std::string(hint.res_class) == windowClass;
        // The hint strings are freed before recursing, whether or not the class matched.
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match)
            return w;
    }
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return 0;
    ::Window found = 0;
    // Children are searched in the order XQueryTree returns them, and the loop stops at the first
    // match.
    for (unsigned i = 0; i < count && !found; ++i)
        found = findWindowOfClass(dpy, children[i], windowClass);
    if (children)
        XFree(children);
    return found;
}

KeyCode keycodeFor(Display* dpy, KeySym sym) {
    if (const KeyCode code = XKeysymToKeycode(dpy, sym))
        return code;
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(dpy, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    int spare = 0;
    // The scan runs from the highest keycode down and takes the first one with NoSymbol in every
    // column.
    for (int code = maxCode; code >= minCode && !spare; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty)
            spare = code;
    }
    XFree(map);
    if (!spare)
        throw std::runtime_error("no spare keycode");
    KeySym syms[2] = {sym, sym};
    // Putting sym in two columns makes the spare keycode type it with or without Shift; XSync
    // waits until the server has applied the mapping.
    XChangeKeyboardMapping(dpy, spare, 2, syms, 1);
    XSync(dpy, False);
    return static_cast<KeyCode>(spare);
}

} // namespace xbench
