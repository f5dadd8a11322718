#pragma once

#include <QByteArray>
#include <QString>

namespace startup {

// The per-user directory that holds the guard's lock file and restore sockets, the first usable of:
// - $XDG_RUNTIME_DIR, when it is a directory of ours that we can write to;
// - <home>/.<guard>-<host>, created with mode 0700 in the home folder ($HOME, or the user's entry in
//   the password database), which only the user (or root) can write to; per host, since a home
//   folder may be shared by several machines;
// - /tmp/<guard>-<uid>, created with mode 0700. /tmp is shared: another user can take that name first,
//   so it comes last.
// A fallback directory must turn out a real directory of ours, closed to everyone else. Returns an
// empty string when none is usable.
class GuardDirectory {
public:
    static QString resolve(const QString& guardName);

private:
    static bool isUsableRuntimeDir(const QByteArray& path);
    static QByteArray homeFolder();
    static bool isPrivateParent(const QByteArray& path);
    static bool prepareFallback(const QByteArray& path);
};

} // namespace startup
