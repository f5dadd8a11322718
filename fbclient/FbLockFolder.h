#pragma once

#include <string>
#include <vector>

namespace fb {

// The embedded engine keeps the locks of every database it opens in one folder per process. Two processes
// that share a file under two lock folders do not see each other's locks and lose committed rows, so every
// program of ours chooses the folder by one rule and refuses a file that is open under another one.
namespace lockfolder {

// The engine's default, used when FIREBIRD_LOCK is not set.
inline constexpr const char* kDefault = "/tmp/firebird";

// The rule: FIREBIRD_LOCK when it is set; else the engine's default when this user may use it; else a
// folder of the user's own that nobody else can write ($XDG_RUNTIME_DIR/zarvik-firebird, then
// ~/.zarvik-firebird-<host>), which it then puts into FIREBIRD_LOCK. Call it before any thread exists
// and before the client library is loaded. Throws fb::Error when none of these can be used.
std::string provide();
// The same choice for a given default folder, without touching the environment.
std::string choose(const std::string& defaultFolder);

// The folder this process's engine uses now: FIREBIRD_LOCK or the default.
std::string current();

// The name of the lock table the engine keeps in folder for the file with this device and inode.
std::string lockTablePath(const std::string& folder, unsigned long long device, unsigned long long inode);

// The processes that hold the engine's lock on this file (any engine, any lock folder); empty when none
// has it open or it is not a local file.
std::vector<long> processesHolding(const std::string& file);

// Throws fb::Error when the local database file is open in a process whose engine keeps its locks
// elsewhere than this process's (another lock folder, or another server mode). A name that is not a
// local file (a server's, an alias) passes.
void checkSharedLocks(const std::string& database);

} // namespace lockfolder

} // namespace fb
