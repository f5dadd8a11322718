#pragma once

#include "startup/UniqueFd.h"

#include <QString>

namespace startup {

// The path bind() and connect() are given for a socket file in a directory. A socket address holds
// about 107 bytes; a longer path is reached through a descriptor of the directory instead, as
// /proc/self/fd/<n>/<name>: the same file, behind the same directory permissions, whatever the
// directory's length. The path is valid while this object lives.
class SocketPath {
public:
    SocketPath(const QString& dir, const QString& name);

    // Empty when a long path's directory cannot be opened.
    const QString& path() const { return m_path; }

    // Whether the path fits into a socket address as it is.
    static bool fits(const QString& path);

private:
    UniqueFd m_dir;
    QString m_path;
};

} // namespace startup
