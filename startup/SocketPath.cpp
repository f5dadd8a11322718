/*
 * Builds a socket path that fits sun_path, either as given or through /proc/self/fd and a
 * directory descriptor held open in m_dir.
 */
#include "startup/SocketPath.h"

#include <QFile>

#include <fcntl.h>
#include <sys/un.h>

namespace startup {

SocketPath::SocketPath(const QString& dir, const QString& name) {
    const QString direct = dir + u'/' + name;
    if (fits(direct)) {
        m_path = direct;
        return;
    }
    // O_PATH is enough: the descriptor only anchors the path.
    m_dir = UniqueFd(::open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (m_dir.isValid())
        m_path = QStringLiteral("/proc/self/fd/%1/").arg(m_dir.get()) + name;
}

bool SocketPath::fits(const QString& path) {
    return QFile::encodeName(path).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

} // namespace startup
