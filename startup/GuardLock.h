#pragma once

#include "startup/UniqueFd.h"

#include <QString>

namespace startup {

// An exclusive flock on one file. The lock lasts as long as the descriptor is open; the kernel
// drops it when the process ends in any way, so a killed instance never blocks the next start.
class GuardLock {
public:
    enum class State {
        Held,          // ours
        HeldByAnother, // another process has it
        Unusable,      // the path cannot be opened as a regular file and locked at all
    };

    explicit GuardLock(const QString& path);

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::Held; }

private:
    UniqueFd m_fd;
    State m_state = State::Unusable;
};

} // namespace startup
