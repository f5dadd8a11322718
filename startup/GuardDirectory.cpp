#include "startup/GuardDirectory.h"

#include "startup/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace startup {

namespace {

bool isOwnersOrRoots(const struct stat& st) {
    return st.st_uid == ::getuid() || st.st_uid == 0;
}

// Nobody else can write to the directory itself.
bool isClosed(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Nobody else can rename or remove what the directory holds: closed, or sticky (/tmp).
bool keepsItsEntries(const struct stat& st) {
    return isOwnersOrRoots(st) && (isClosed(st) || (st.st_mode & S_ISVTX) != 0);
}

// Every folder above path keeps its entries, checked along the real path (no link above can lead
// elsewhere); path is absolute.
bool isSafeChain(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : path.left(slash);
    char* real = ::realpath(parent.constData(), nullptr);
    if (!real)
        return false;
    QByteArray dir(real);
    std::free(real);
    for (;;) {
        struct stat st {};
        if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !keepsItsEntries(st))
            return false;
        if (dir == "/")
            return true;
        const qsizetype up = dir.lastIndexOf('/');
        dir.truncate(up <= 0 ? 1 : up);
    }
}

} // namespace

QString GuardDirectory::resolve(const QString& guardName) {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (isSafe(runtimeDir) && ::access(runtimeDir.constData(), W_OK | X_OK) == 0)
        return QString::fromLocal8Bit(runtimeDir);

    const QByteArray home = homeFolder();
    if (!home.isEmpty()) {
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

bool GuardDirectory::isSafe(const QByteArray& path) {
    if (!path.startsWith('/') || path.contains("/./") || path.contains("/../") || path.endsWith("/.") ||
        path.endsWith("/.."))
        return false;
    QByteArray dir = path;
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    UniqueFd fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return false;
    return st.st_uid == ::getuid() && isClosed(st) && isSafeChain(dir);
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

bool GuardDirectory::prepareFallback(const QByteArray& path) {
    // Only where nobody else can move ours away; a name taken first by another user is found below.
    if (!isSafeChain(path))
        return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // Whatever sits there must be a real directory of ours; open permissions are closed again.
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
