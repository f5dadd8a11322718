#include "tools/DatabaseBackup.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbError.h"
#include "fbclient/FbLockFolder.h"
#include "fbclient/FbService.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/DirectorySchema.h"
#include "tools/ServerSetup.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tools {

namespace {

const char* const kSnapshot[] = {"read", "concurrency", "nowait"};

std::vector<std::string> snapshotWords() {
    return {std::begin(kSnapshot), std::end(kSnapshot)};
}

class Digest {
public:
    void add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_value ^= p[i];
            m_value *= 1099511628211ull;
        }
    }
    void addSized(std::string_view bytes) {
        const std::uint64_t size = bytes.size();
        add(&size, sizeof size);
        add(bytes.data(), bytes.size());
    }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 14695981039346656037ull;
};

std::uint64_t rowDigest(fb::Statement& st, fb::Transaction& tr) {
    Digest d;
    const auto& columns = st.columns();
    for (unsigned c = 0; c < columns.size(); ++c) {
        const bool null = st.isNull(c);
        const unsigned char mark = null ? 0 : 1;
        d.add(&mark, 1);
        if (null)
            continue;
        switch (fb::layoutOf(columns[c])) {
        case fb::ValueLayout::Int16:
        case fb::ValueLayout::Int32:
        case fb::ValueLayout::Int64: {
            const std::int64_t v = st.getInt(c);
            d.add(&v, sizeof v);
            break;
        }
        case fb::ValueLayout::VaryingText:
        case fb::ValueLayout::FixedText:
            d.addSized(st.getText(c));
            break;
        case fb::ValueLayout::BlobId:
            // The content: a restored blob has another id.
            d.addSized(fb::readBlob(st.attachment(), tr, st.getBlobId(c)));
            break;
        case fb::ValueLayout::Other:
            d.add(st.row() + columns[c].offset, columns[c].length);
            break;
        }
    }
    return d.value();
}

unsigned keyColumn(const fb::Statement& st) {
    const auto& columns = st.columns();
    for (unsigned c = 0; c < columns.size(); ++c) {
        if (columns[c].field == "PID")
            return c;
    }
    throw fb::Error("TSPR has no column PID");
}

// The row as it is now, nullopt when it is gone.
std::optional<std::uint64_t> currentDigest(fb::Attachment& att, std::int64_t pid) {
    fb::Transaction tr(att, snapshotWords());
    fb::Statement st(att, tr, "SELECT * FROM TSPR WHERE PID = ?");
    st.setInt(0, static_cast<std::int32_t>(pid));
    st.openCursor(tr);
    std::optional<std::uint64_t> digest;
    if (st.fetch())
        digest = rowDigest(st, tr);
    st.closeCursor();
    return digest;
}

std::optional<std::uint64_t> find(const SubscriberDigests& digests, std::int64_t pid) {
    const auto it = digests.find(pid);
    if (it == digests.end())
        return std::nullopt;
    return it->second;
}

// Keys whose row differs between the database read before the backup and its restored copy.
std::vector<std::int64_t> differences(const SubscriberDigests& before, const SubscriberDigests& restored) {
    std::vector<std::int64_t> keys;
    for (const auto& [pid, digest] : before) {
        if (find(restored, pid) != digest)
            keys.push_back(pid);
    }
    for (const auto& [pid, digest] : restored) {
        if (!before.count(pid))
            keys.push_back(pid);
    }
    return keys;
}

// Removes a file we made, quietly: cleaning up must not hide the error that made it necessary.
void removeQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

bool matchesDigits(const std::string& text, std::size_t from, const char* pattern) {
    // pattern: 'd' a digit, any other character itself
    const std::size_t n = std::strlen(pattern);
    if (text.size() < from + n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[from + i];
        if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != pattern[i])
            return false;
    }
    return true;
}

const char* const kStampPattern = "dddd-dd-dd_dddddd";
const char* const kBackupSuffix = ".fbk";
const char* const kPartSuffix = ".part";
const char* const kVerifySuffix = ".verify.fdb";

// Name of ours: "<stem>-<stamp>.fbk" followed by nothing or by one of the working suffixes.
bool isOurs(const std::string& name, const std::string& stem, const std::string& tail) {
    const std::string prefix = stem + "-";
    const std::size_t stampLength = std::strlen(kStampPattern);
    const std::string rest = std::string(kBackupSuffix) + tail;
    return name.size() == prefix.size() + stampLength + rest.size() &&
           name.compare(0, prefix.size(), prefix) == 0 && matchesDigits(name, prefix.size(), kStampPattern) &&
           name.compare(prefix.size() + stampLength, std::string::npos, rest) == 0;
}

std::vector<fs::path> ourFiles(const fs::path& dir, const fs::path& database, const std::string& tail) {
    std::vector<fs::path> files;
    std::error_code ec;
    const std::string stem = database.stem().string();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && isOurs(entry.path().filename().string(), stem, tail))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// An flock on a file in the backup folder: one backup at a time there.
class FolderLock {
public:
    explicit FolderLock(const fs::path& dir)
        : m_fd(::open((dir / ".zarvik-backup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (m_fd < 0)
            throw fb::Error("Не удаётся открыть " + (dir / ".zarvik-backup.lock").string() + ": " +
                            std::strerror(errno));
        m_held = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

fb::ClientLibrary& library() {
    return fb::ClientLibrary::load(DirectoryDatabase::kClientLibrary);
}

fs::path existingDatabase(const fs::path& database) {
    const fs::path db = fs::absolute(database);
    if (!fs::is_regular_file(db))
        throw fb::Error(db.string() + ": такого файла базы данных нет");
    return db;
}

// Where the database lives: a file for this process's embedded engine, or a server on this machine
// ("HOST[/PORT]:PATH-OR-ALIAS"), reached as its administrator, which writes and reads the backup files.
class Place {
public:
    Place(const std::string& database, const std::string& adminPasswordFile) {
        if (!isServerName(database)) {
            m_name = existingDatabase(database).string();
            return;
        }
        if (database.rfind("inet://", 0) == 0)
            throw fb::Error("name the server's database as HOST:PATH or HOST:ALIAS: " + database);
        const std::size_t colon = database.find(':');
        m_server = database.substr(0, colon);
        m_name = database.substr(colon + 1);
        m_admin = readAdminCredentials(adminPasswordFile);
    }

    bool remote() const { return !m_server.empty(); }
    // The name on the engine's side: a path or an alias.
    const std::string& name() const { return m_name; }
    fs::path stemSource() const { return fs::path(m_name); }

    fb::ServiceManager service() const {
        if (!remote())
            return fb::ServiceManager::local(library(), DirectoryDatabase::kUser);
        return fb::ServiceManager(library(), serviceManagerName(m_server), m_admin.user, m_admin.password);
    }
    // name: a path or alias on the same side as the database.
    fb::Attachment attach(const std::string& name) const {
        if (!remote())
            return DirectoryDatabase::attach(name);
        return fb::Attachment(library(), m_server + ":" + name,
                              {{"user_name", m_admin.user}, {"password", m_admin.password}}, 1);
    }

private:
    std::string m_server;
    std::string m_name;
    AdminCredentials m_admin;
};

} // namespace

SubscriberDigests readSubscriberDigests(fb::Attachment& att, fb::Transaction& tr) {
    SubscriberDigests digests;
    fb::Statement st(att, tr, "SELECT * FROM TSPR");
    const unsigned key = keyColumn(st);
    st.openCursor(tr);
    while (st.fetch())
        digests.emplace(st.getInt(key), rowDigest(st, tr));
    st.closeCursor();
    return digests;
}

std::string backupName(const fs::path& database, std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &local);
    return database.stem().string() + "-" + stamp + kBackupSuffix;
}

std::vector<fs::path> listBackups(const fs::path& dir, const fs::path& database) {
    return ourFiles(dir, database, "");
}

BackupResult backupDatabase(const BackupOptions& options) {
    const Place place(options.database.string(), options.adminPasswordFile);
    const fs::path db = place.stemSource();
    const fs::path dir = fs::absolute(options.dir);
    // Backups hold personal data: a folder made here is the owner's alone.
    if (fs::create_directories(dir))
        fs::permissions(dir, fs::perms::owner_all);
    BackupResult result;

    const FolderLock lock(dir);
    if (!lock.held()) {
        result.skipped = "в " + dir.string() + " уже идёт резервное копирование";
        return result;
    }
    // Left by a backup that was stopped: no one else works here while we hold the lock.
    for (const char* tail : {kPartSuffix, kVerifySuffix}) {
        for (const fs::path& stale : ourFiles(dir, db, tail))
            removeQuietly(stale);
    }

    const std::time_t now = std::time(nullptr);
    if (options.skipIfNewerThan > 0) {
        const auto backups = listBackups(dir, db);
        struct stat st {};
        if (!backups.empty() && ::stat(backups.back().c_str(), &st) == 0 && now >= st.st_mtime &&
            now - st.st_mtime < options.skipIfNewerThan) {
            result.skipped = "последняя копия " + backups.back().string() + " ещё свежая";
            return result;
        }
    }

    const fs::path file = dir / backupName(db, now);
    if (fs::exists(file))
        throw fb::Error(file.string() + " уже есть");
    const fs::path part = file.string() + kPartSuffix;
    const fs::path verify = file.string() + kVerifySuffix;

    try {
        fb::Attachment source = place.attach(place.name());
        // A snapshot taken before the backup's own: the rows nobody touches meanwhile are the same in both.
        fb::Transaction before(source, snapshotWords());
        {
            fb::ServiceManager service = place.service();
            service.backup(place.name(), part.string());
        }
        const SubscriberDigests original = readSubscriberDigests(source, before);
        before.commit();

        {
            fb::ServiceManager service = place.service();
            // Read once from end to end: its indexes would only cost time.
            service.restore(part.string(), verify.string(), fb::ServiceManager::Indexes::Skip);
        }
        SubscriberDigests restored;
        {
            fb::Attachment copy = place.attach(verify.string());
            {
                fb::Transaction tr(copy, snapshotWords());
                restored = readSubscriberDigests(copy, tr);
                tr.commit();
            }
            copy.drop();
        }

        for (const std::int64_t pid : differences(original, restored)) {
            // A row changed while the backup ran may show either state; any other difference is damage.
            if (currentDigest(source, pid) == find(original, pid))
                throw fb::Error("Копия " + file.string() + " не совпадает с базой: абонент " +
                                std::to_string(pid) + " восстановлен не таким, как записан");
        }
        result.subscribers = restored.size();
        source.detach();
    } catch (...) {
        removeQuietly(part);
        removeQuietly(verify);
        throw;
    }
    // Personal data: for the owner only (a server's own user when it wrote the file).
    std::error_code ignored;
    fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, ignored);
    fs::rename(part, file);
    result.file = file;

    if (options.keep > 0) {
        auto backups = listBackups(dir, db);
        const std::size_t keep = static_cast<std::size_t>(options.keep);
        for (std::size_t i = 0; i + keep < backups.size(); ++i) {
            fs::remove(backups[i]);
            result.removed.push_back(backups[i]);
        }
    }
    return result;
}

void restoreDatabase(const fs::path& backup, const fs::path& database, bool replace) {
    const fs::path source = fs::absolute(backup);
    if (!fs::is_regular_file(source))
        throw fb::Error(source.string() + ": такой резервной копии нет");
    const fs::path db = fs::absolute(database);
    const bool exists = fs::exists(db);
    if (exists && !replace)
        throw fb::Error(db.string() + " уже есть; заменить её можно с --replace");
    const auto inUse = [&] {
        const auto pids = fb::lockfolder::processesHolding(db.string());
        if (!pids.empty())
            throw fb::Error(db.string() + " открыта процессом " + std::to_string(pids.front()) +
                            "; закройте программы, работающие с ней, и повторите");
    };
    if (exists)
        inUse();

    std::string freshName = "."; // appended, not "." + name: GCC 12 at -O3 warns falsely on that (-Wrestrict)
    freshName += db.filename().string();
    freshName += ".restoring";
    const fs::path fresh = db.parent_path() / freshName;
    removeQuietly(fresh);
    try {
        fb::ServiceManager service = fb::ServiceManager::local(library(), DirectoryDatabase::kUser);
        service.restore(source.string(), fresh.string());
        // Opens as a directory: the table is there.
        fb::Attachment att = DirectoryDatabase::attach(fresh.string());
        fb::Transaction tr(att, snapshotWords());
        fb::queryInt(att, tr, "SELECT COUNT(*) FROM TSPR");
        tr.commit();
        att.detach();

        if (exists) {
            // Held exclusively from the last look until the new file is in place: an engine that opens the
            // old file meanwhile would write where nobody reads again.
            const int fd = ::open(db.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw fb::Error(db.string() + ": " + std::strerror(errno));
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            struct stat st {};
            ::fstat(fd, &st);
            if (!held) {
                ::close(fd);
                inUse();
                throw fb::Error(db.string() + " занята другим процессом");
            }
            if (::chmod(fresh.c_str(), st.st_mode & 07777) != 0 ||
                (::geteuid() == 0 && ::chown(fresh.c_str(), st.st_uid, st.st_gid) != 0)) {
                const int error = errno;
                ::close(fd);
                throw fb::Error(fresh.string() + ": " + std::strerror(error));
            }
            fs::rename(fresh, db);
            ::close(fd);
        } else {
            fs::rename(fresh, db);
        }
    } catch (...) {
        removeQuietly(fresh);
        throw;
    }
}

CheckResult checkDatabase(const fs::path& database) {
    const fs::path db = existingDatabase(database);
    // The engine validates only a file nobody else has open.
    if (const auto pids = fb::lockfolder::processesHolding(db.string()); !pids.empty())
        throw fb::Error(db.string() + " открыта процессом " + std::to_string(pids.front()) +
                        "; проверить её можно, когда с ней никто не работает");
    CheckResult result;
    try {
        fb::ServiceManager service = fb::ServiceManager::local(library(), DirectoryDatabase::kUser);
        result.findings = service.validate(db.string());
    } catch (const fb::DatabaseError& e) {
        // A file that could not be opened, or a name the engine could not take, says nothing of its pages:
        // that is an error of the check, not damage.
        for (const ISC_STATUS notRun : {isc_io_open_err, isc_no_priv, isc_transliteration_failed,
                                        isc_bad_conn_str, isc_login, isc_network_error})
            if (e.hasCode(notRun))
                throw;
        result.findings = e.texts();
    }
    result.sound = result.findings.empty();
    return result;
}

} // namespace tools
