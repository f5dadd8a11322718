/*
 * Blocks the termination signals and reads them from a signalfd instead of running handlers.
 * requested checks both a signal already taken and the kernel's pending set, so it is true even
 * before anything is read; take consumes one queued signal and marks it taken.
 */
#include "startup/TerminationSignals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool startedIgnored(int signo) {
    struct sigaction current {};
    ::sigaction(signo, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

} // namespace

TerminationSignals::TerminationSignals() {
    sigemptyset(&m_signals);
    for (int signo : kSignals) {
        // A signal ignored at start is left out of the set, so it is neither blocked nor read and
        // stays ignored.
        if (!startedIgnored(signo))
            sigaddset(&m_signals, signo);
    }
    ::pthread_sigmask(SIG_BLOCK, &m_signals, &m_previousMask);
    m_fd = ::signalfd(-1, &m_signals, SFD_NONBLOCK | SFD_CLOEXEC);
    // The mask is put back before throwing, so a failed constructor leaves the signals as it found
    // them.
    if (m_fd < 0) {
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(error));
    }
}

TerminationSignals::~TerminationSignals() {
    // A second request that came during the clean-up is answered by this end too.
    while (take() != 0) {
    }
    ::close(m_fd);
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool TerminationSignals::requested() const {
    if (m_taken)
        return true;
    sigset_t pending;
    ::sigpending(&pending);
    for (int signo : kSignals) {
        if (sigismember(&m_signals, signo) && sigismember(&pending, signo))
            return true;
    }
    return false;
}

int TerminationSignals::take() {
    signalfd_siginfo info{};
    // The descriptor is non-blocking, so with nothing queued the read fails and 0 is returned.
    if (::read(m_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return 0;
    m_taken = true;
    return static_cast<int>(info.ssi_signo);
}
