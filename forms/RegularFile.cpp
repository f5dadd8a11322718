#include "forms/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the user chose instead of a file, for the message.
QString notRegularReason(mode_t mode) {
    if (S_ISDIR(mode))
        return systemReason(EISDIR);
    if (S_ISFIFO(mode))
        return QStringLiteral("Это канал (FIFO), а не обычный файл.");
    if (S_ISSOCK(mode))
        return QStringLiteral("Это сокет, а не обычный файл.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("Это устройство, а не обычный файл.");
    return QStringLiteral("Это не обычный файл.");
}

} // namespace

RegularFile::RegularFile(const QString& path) {
    // O_NONBLOCK: opening a FIFO with no writer or a terminal line would otherwise wait.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        throw FileReadError(systemReason(errno));
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw FileReadError(systemReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        throw FileReadError(notRegularReason(st.st_mode));
    }
    m_size = static_cast<qint64>(st.st_size);
    // A regular file's reads never wait anyway; blocking mode keeps EAGAIN out of them on any file system.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
}

RegularFile::~RegularFile() {
    ::close(m_fd);
}

QByteArray RegularFile::readAll() {
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(m_size));
    qint64 done = 0;
    while (done < m_size) {
        const ssize_t n = ::read(m_fd, bytes.data() + done, static_cast<std::size_t>(m_size - done));
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            break; // shrank since it was opened
        } else if (errno != EINTR) {
            throw FileReadError(systemReason(errno));
        }
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}
