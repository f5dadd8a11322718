#include "fbclient/FbSafeFolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace fb::safefolder {

namespace {

class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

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
bool isSafeChain(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string parent =
        slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    char* real = ::realpath(parent.c_str(), nullptr);
    if (!real)
        return false;
    std::string dir(real);
    std::free(real);
    for (;;) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !keepsItsEntries(st))
            return false;
        if (dir == "/")
            return true;
        const std::size_t up = dir.rfind('/');
        dir.resize(up == 0 || up == std::string::npos ? 1 : up);
    }
}

bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

bool isSafe(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos || endsWith(path, "/.") || endsWith(path, "/.."))
        return false;
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0)
        return false;
    return st.st_uid == ::getuid() && isClosed(st) && isSafeChain(dir);
}

bool prepare(const std::string& path) {
    // Only where nobody else can move ours away; a name taken first by another user is found below.
    if (!isSafeChain(path))
        return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Whatever sits there must be a real directory of ours; open permissions are closed again.
    const Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isValid())
        return false;
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0)
        return false;
    return true;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string hostName() {
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, sizeof(host) - 1);
    return host;
}

} // namespace fb::safefolder
