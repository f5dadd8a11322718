#pragma once

#include <csignal>
#include <iterator>

namespace fb {

// The client library takes SIGINT and SIGTERM during the first attachment it makes (and at the first
// attempt through a server): its handler shuts the engine down and lets the process run on without
// its databases. Around every call that can attach, the process keeps its own handling of those
// signals: what was installed before the call is installed again after it.
class KeepSignalHandling {
public:
    KeepSignalHandling() noexcept;
    ~KeepSignalHandling();
    KeepSignalHandling(const KeepSignalHandling&) = delete;
    KeepSignalHandling& operator=(const KeepSignalHandling&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    struct sigaction m_saved[std::size(kSignals)];
};

} // namespace fb
