#pragma once

#include "startup/UniqueFd.h"

#include <QString>

namespace startup {

// An exclusive flock on one file. The lock lasts as long as the descriptor is open; the kernel
// drops it when the process ends in any way, so a killed instance never blocks the next start.
class GuardLock {
public:
    explicit GuardLock(const QString& path);

    // False when another process holds the lock or the path cannot be opened and locked at all.
    bool isHeld() const { return m_fd.isValid(); }

private:
    UniqueFd m_fd;
};

} // namespace startup
