#pragma once

#include <QString>

namespace startup {

// The per-user directory that holds the guard's lock file and restore sockets.
// $XDG_RUNTIME_DIR when it is a directory of ours that we can write to, otherwise
// /tmp/<guard>-<uid>, created with mode 0700. Returns an empty string when neither is safe to use.
class GuardDirectory {
public:
    static QString resolve(const QString& guardName);

private:
    static bool isUsableRuntimeDir(const QByteArray& path);
    static bool prepareFallback(const QByteArray& path);
};

} // namespace startup
