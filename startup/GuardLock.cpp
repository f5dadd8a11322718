#include "startup/GuardLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace startup {

GuardLock::GuardLock(const QString& path) {
    // O_CLOEXEC keeps the lock out of child processes; O_NONBLOCK keeps a FIFO at the path from
    // blocking the open.
    UniqueFd fd(::open(QFile::encodeName(path).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600));
    if (!fd.isValid())
        return;
    // Another kind of object under the guard's name, or another user's file, must not count as our lock.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            m_state = State::HeldByAnother;
        return;
    }
    m_fd = std::move(fd);
    m_state = State::Held;
}

} // namespace startup
