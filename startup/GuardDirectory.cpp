#include "startup/GuardDirectory.h"

#include "startup/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace startup {

QString GuardDirectory::resolve(const QString& guardName) {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (isUsableRuntimeDir(runtimeDir))
        return QString::fromLocal8Bit(runtimeDir);

    const QByteArray home = homeFolder();
    if (!home.isEmpty() && isPrivateParent(home)) {
        char host[256] = {};
        ::gethostname(host, sizeof(host) - 1);
        const QByteArray inHome = home + "/." + guardName.toLocal8Bit() + '-' + QByteArray(host);
        if (prepareFallback(inHome))
            return QString::fromLocal8Bit(inHome);
    }

    // Not QDir::tempPath(): TMPDIR must not move the guard of one user to several places.
    const QByteArray inTmp = "/tmp/" + guardName.toLocal8Bit() + '-' + QByteArray::number(::getuid());
    if (prepareFallback(inTmp))
        return QString::fromLocal8Bit(inTmp);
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

QByteArray GuardDirectory::homeFolder() {
    QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return QByteArray(found->pw_dir);
    return {};
}

bool GuardDirectory::isPrivateParent(const QByteArray& path) {
    // Nobody but the user (and root) may be able to put something under our name there first.
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool GuardDirectory::prepareFallback(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Whatever sits there must be a real directory of ours, closed to everyone else.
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
