#pragma once

#include <QByteArray>
#include <QString>

namespace startup {

// The per-user directory that holds the guard's lock file and restore sockets, the first safe one of:
// - $XDG_RUNTIME_DIR;
// - <home>/.<guard>-<host>, created with mode 0700 in the home folder ($HOME, or the user's entry in
//   the password database); per host, since a home folder may be shared by several machines;
// - /tmp/<guard>-<uid>, created with mode 0700. /tmp is shared: another user can take that name first,
//   so it comes last.
// Safe as fb::safefolder means it (a directory of the user's that nobody else can write or rename away):
// another user's file in it could otherwise stop every start.
// Returns an empty string when none is safe.
class GuardDirectory {
public:
    static QString resolve(const QString& guardName);

    // Whether path is a safe directory as described above.
    static bool isSafe(const QByteArray& path);

private:
    static QByteArray homeFolder();
    static bool prepareFallback(const QByteArray& path);
};

} // namespace startup
