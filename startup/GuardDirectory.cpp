#include "startup/GuardDirectory.h"

#include "startup/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace startup {

QString GuardDirectory::resolve(const QString& guardName) {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (isUsableRuntimeDir(runtimeDir))
        return QString::fromLocal8Bit(runtimeDir);

    // Not QDir::tempPath(): the programs read no environment beyond XDG_RUNTIME_DIR.
    const QByteArray fallback = "/tmp/" + guardName.toLocal8Bit() + '-' + QByteArray::number(::getuid());
    if (prepareFallback(fallback))
        return QString::fromLocal8Bit(fallback);
    return {};
}

bool GuardDirectory::isUsableRuntimeDir(const QByteArray& path) {
    if (path.isEmpty() || !path.startsWith('/'))
        return false;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && ::access(path.constData(), W_OK | X_OK) == 0;
}

bool GuardDirectory::prepareFallback(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // /tmp is shared: whatever sits there must be a real directory of ours, closed to everyone else.
    UniqueFd dir(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isValid())
        return false;
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0)
        return false;
    return true;
}

} // namespace startup
