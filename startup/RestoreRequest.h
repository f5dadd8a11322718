#pragma once

#include <QString>

namespace startup {

// The second start's side: asks the window listening on a socket to restore itself.
// Plain POSIX, so it works before any Qt event loop runs.
class RestoreRequest {
public:
    // True when the running window answered within the timeout.
    static bool send(const QString& socketPath, int timeoutMs);
};

} // namespace startup
