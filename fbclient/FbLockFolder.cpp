/*
 * Chooses the folder that holds the engine's lock files and detects other processes sharing a
 * database under a different folder. choose and provide apply one rule: FIREBIRD_LOCK, then the
 * default when usable, then a private folder under XDG_RUNTIME_DIR or the home folder; provide
 * also writes the choice back into the environment. checkSharedLocks reads the kernel's flock list
 * for the database file, drops this process and every process that also holds the lock table this
 * folder would have for that file, and throws for any process left.
 */
#include "fbclient/FbLockFolder.h"

#include "fbclient/FbError.h"
#include "fbclient/FbSafeFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fb::lockfolder {

namespace {

// Writable and searchable for us, or not there yet (the engine makes it).
bool usable(const std::string& folder) {
    struct stat st {};
    // lstat, not stat: a symbolic link at the folder's name is not a directory here, so it counts
    // as unusable; only a missing folder passes without a check.
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string ownFolder() {
    // The runtime folder must pass the safety check and be writable and searchable before a
    // subfolder is prepared in it; when preparing fails, the home folder is tried next.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && safefolder::isSafe(runtime) && ::access(runtime, W_OK | X_OK) == 0) {
        const std::string inRuntime = std::string(runtime) + "/zarvik-firebird";
        if (safefolder::prepare(inRuntime))
            return inRuntime;
    }
    if (const std::string home = safefolder::homeFolder(); !home.empty()) {
        // The host name in the folder's name gives each host its own folder under a home folder
        // shared between hosts.
        const std::string inHome = home + "/.zarvik-firebird-" + safefolder::hostName();
        if (safefolder::prepare(inHome))
            return inHome;
    }
    // Empty means neither place worked; choose turns that into an error.
    return {};
}

// Processes holding an flock on the file with this device and inode, from the kernel's list.
std::set<long> flockHolders(const struct stat& st) {
    char id[64];
    // The same form as the file field of /proc/locks: device major and minor in hex, inode in
    // decimal, e.g. major 0xfe, minor 0, inode 10969445 give "fe:00:10969445".
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::set<long> pids;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  READ 22364 fe:00:10969445 0 EOF"; waiters are marked "->".
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long pid = 0;
        // A waiter's line has "->" where the kind stands, so it fails this test and waiters are
        // never counted as holders.
        if (!(fields >> number >> kind) || kind != "FLOCK")
            continue;
        if (fields >> mode >> access >> pid >> file && file == id)
            pids.insert(pid);
    }
    return pids;
}

} // namespace

std::string choose(const std::string& defaultFolder) {
    // An empty FIREBIRD_LOCK counts as unset here and in current().
    if (const char* set = std::getenv("FIREBIRD_LOCK"); set && *set)
        return set;
    if (usable(defaultFolder))
        return defaultFolder;
    const std::string own = ownFolder();
    if (own.empty())
        throw Error("Папка блокировок Firebird " + defaultFolder +
                    " закрыта для вас, а своей папки, недоступной другим, не нашлось ($XDG_RUNTIME_DIR/"
                    "zarvik-firebird, ~/.zarvik-firebird-" +
                    safefolder::hostName() + "). Задайте её в FIREBIRD_LOCK.");
    return own;
}

std::string provide() {
    const std::string folder = choose(kDefault);
    // The environment is written only when the choice differs from what the engine would use
    // anyway.
    if (folder != current())
        ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return folder;
}

std::string current() {
    if (const char* set = std::getenv("FIREBIRD_LOCK"); set && *set)
        return set;
    return kDefault;
}

std::string lockTablePath(const std::string& folder, unsigned long long device, unsigned long long inode) {
    // The engine names the table by the bytes of the file's device and inode numbers as they lie in memory.
    std::string name = folder + "/fb_lock_";
    // Each value contributes its bytes in memory order, two hex digits per byte; on a
    // little-endian machine device 1 with an 8-byte type gives "0100000000000000".
    for (const unsigned long long value : {device, inode}) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (const unsigned char b : bytes) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", b);
            name += hex;
        }
    }
    return name;
}

std::vector<long> processesHolding(const std::string& file) {
    struct stat st {};
    // A missing or non-regular file, such as an alias or a server name, has no holders.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const std::set<long> pids = flockHolders(st);
    return {pids.begin(), pids.end()};
}

void checkSharedLocks(const std::string& database) {
    struct stat db {};
    if (::stat(database.c_str(), &db) != 0 || !S_ISREG(db.st_mode))
        return;
    std::set<long> others = flockHolders(db);
    // This process's own lock on the file is no conflict.
    others.erase(::getpid());
    if (others.empty())
        return;
    const std::string folder = current();
    struct stat table {};
    // A holder of the lock table in this process's folder shares its locks and is no conflict.
    // When the table does not exist, every other holder remains and triggers the error.
    if (::stat(lockTablePath(folder, db.st_dev, db.st_ino).c_str(), &table) == 0) {
        for (const long pid : flockHolders(table))
            others.erase(pid);
    }
    if (others.empty())
        return;
    // Of several conflicting processes, the lowest process id is named, since the set is ordered.
    throw Error("Файл " + database + " открыт процессом " + std::to_string(*others.begin()) +
                ", у которого блокировки Firebird не в папке " + folder +
                " (другая папка FIREBIRD_LOCK или другой режим ServerMode). Два таких процесса теряют "
                "записанные данные: закройте тот процесс или откройте файл с той же папкой блокировок.");
}

} // namespace fb::lockfolder
