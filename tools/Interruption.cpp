/*
 * Blocks SIGINT, SIGTERM and SIGHUP while an Interruption exists, and polls for them without
 * waiting. signal() takes one pending signal with a zero-timeout sigtimedwait, keeps it in the
 * file's shared state and restores the earlier mask.
 */
#include "tools/Interruption.h"

#include <ctime>

namespace tools {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one instance's state, reachable from the static queries the fills are given.
struct State {
    bool active = false;
    sigset_t signals;
    sigset_t previousMask;
    int arrived = 0;
};

State g_state;

bool startedIgnored(int signo) {
    struct sigaction current {};
    ::sigaction(signo, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

} // namespace

Interruption::Interruption() {
    g_state.arrived = 0;
    sigemptyset(&g_state.signals);
    for (int signo : kSignals) {
        // A signal that was ignored since start is left out of the set, so it stays ignored
        // instead of being noted.
        if (!startedIgnored(signo))
            sigaddset(&g_state.signals, signo);
    }
    ::pthread_sigmask(SIG_BLOCK, &g_state.signals, &g_state.previousMask);
    g_state.active = true;
}

Interruption::~Interruption() {
    // Once a signal has arrived, signal() has already put the old mask back.
    if (g_state.active && g_state.arrived == 0)
        ::pthread_sigmask(SIG_SETMASK, &g_state.previousMask, nullptr);
    g_state.active = false;
}

int Interruption::signal() {
    if (g_state.arrived == 0 && g_state.active) {
        const timespec now{};
        const int signo = ::sigtimedwait(&g_state.signals, nullptr, &now);
        if (signo > 0) {
            g_state.arrived = signo;
            // The next one is not waited for.
            ::pthread_sigmask(SIG_SETMASK, &g_state.previousMask, nullptr);
        }
    }
    return g_state.arrived;
}

} // namespace tools
