#pragma once

#include <QString>

namespace startup {

// One request line from a second start, one answer line from the running window.
struct RestoreProtocol {
    static constexpr char kRequest[] = "restore\n";
    static constexpr char kAnswer[] = "ok\n";

    // A per-window-class socket next to the lock file, so each program finds only its own window.
    static QString socketName(const QString& guardName, const QString& windowClass) {
        return guardName + u'.' + windowClass;
    }
};

} // namespace startup
