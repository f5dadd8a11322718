#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

namespace tools {

// Backups of a directory database file of this machine in the engine's own format (what gbak restores),
// made through the embedded engine's service manager while programs go on working with the file.

// Every subscriber's key with a digest of all its columns, the photo's content included.
using SubscriberDigests = std::unordered_map<std::int64_t, std::uint64_t>;
SubscriberDigests readSubscriberDigests(fb::Attachment& att, fb::Transaction& tr);

// "ZARVIK-2026-12-13_081500.fbk" for database ".../ZARVIK.FDB" at that local time.
std::string backupName(const std::filesystem::path& database, std::time_t when);
// Our backups of database in dir, oldest first: only names backupName() makes.
std::vector<std::filesystem::path> listBackups(const std::filesystem::path& dir,
                                               const std::filesystem::path& database);

struct BackupOptions {
    // A file here, or a server on this machine as HOST[/PORT]:PATH or HOST:ALIAS; the server then writes
    // and reads the files in dir itself, as its administrator.
    std::filesystem::path database;
    std::string adminPasswordFile = "/etc/firebird/3.0/SYSDBA.password";
    std::filesystem::path dir;
    int keep = 0;            // 0: keep all
    int skipIfNewerThan = 0; // seconds: no backup when the newest of ours is younger
};

struct BackupResult {
    std::filesystem::path file; // empty when skipped
    std::size_t subscribers = 0;
    std::vector<std::filesystem::path> removed;
    std::string skipped; // why none was made
};

// Makes a backup, verifies it by restoring it into a temporary file beside it and comparing every
// subscriber with the database (a row that another process changed while the backup ran may differ),
// and then deletes the oldest of ours beyond keep. A backup that fails verification is deleted and the
// error thrown. One backup at a time per folder: a second one started meanwhile is skipped.
BackupResult backupDatabase(const BackupOptions& options);

// Restores backup into database through a new file beside it, renamed into place once whole. Refuses
// an existing database without replace, and one that a process has open.
void restoreDatabase(const std::filesystem::path& backup, const std::filesystem::path& database,
                     bool replace);

struct CheckResult {
    bool sound = true;
    std::vector<std::string> findings; // the engine's words when not sound
};
// Validates every page and record of the file.
CheckResult checkDatabase(const std::filesystem::path& database);

} // namespace tools
