// Speed of zarvik_db backup against gbak -b on the same file in the same run; see BENCHMARKS.md.
#include "fbclient/FbClient.h"
#include "fbclient/FbLockFolder.h"
#include "fbclient/FbService.h"
#include "tools/DatabaseBackup.h"
#include "tools/DirectorySchema.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawnp so gbak inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// gbak with the given switch from one file to another, timed; the target is removed first.
double runGbak(const char* mode, const fs::path& from, const fs::path& to) {
    // Removing the target first keeps each run from meeting the previous run's output.
    fs::remove(to);
    const std::string in = from.string();
    const std::string out = to.string();
    std::vector<char*> argv = {const_cast<char*>("gbak"),
                               const_cast<char*>(mode),
                               const_cast<char*>("-user"),
                               const_cast<char*>(tools::DirectoryDatabase::kUser),
                               const_cast<char*>(in.c_str()),
                               const_cast<char*>(out.c_str()),
                               nullptr};
    // The time covers starting gbak, its work and its exit.
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawnp looks gbak up on PATH.
    if (::posix_spawnp(&pid, "gbak", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("gbak cannot be started");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double s = secondsSince(start);
    // A kill by a signal counts as a failure, the same as a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("gbak ") + mode + " failed");
    return s;
}

double gbak(const fs::path& database, const fs::path& file) {
    return runGbak("-b", database, file);
}

double gbakRestore(const fs::path& backup, const fs::path& database) {
    const double s = runGbak("-c", backup, database);
    // Only the restore's time is kept; the restored database is deleted at once.
    fs::remove(database);
    return s;
}

double serviceBackup(const fs::path& database, const fs::path& file) {
    fs::remove(file);
    const auto start = Clock::now();
    {
        fb::ServiceManager service =
            fb::ServiceManager::local(fb::ClientLibrary::load(tools::DirectoryDatabase::kClientLibrary),
                                      tools::DirectoryDatabase::kUser);
        service.backup(database.string(), file.string());
    }
    return secondsSince(start);
}

double verifiedBackup(const fs::path& database, const fs::path& dir) {
    // The backup directory starts empty in every run.
    fs::remove_all(dir);
    const auto start = Clock::now();
    tools::BackupOptions options;
    options.database = database;
    options.dir = dir;
    tools::backupDatabase(options);
    return secondsSince(start);
}

struct Series {
    const char* name;
    std::vector<double> seconds;
    double median() const {
        std::vector<double> v = seconds;
        std::sort(v.begin(), v.end());
        // An even count takes the upper of the two middle values: runs 1.0, 1.2, 1.5 and 2.0 give
        // 1.5.
        return v[v.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    fs::path source = "/tmp/zarvik-bench/1000000/ZARVIK.FDB";
    int runs = 3;
    // Options are read in pairs; unknown ones are skipped, and an option with no value after it is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--file") == 0)
            source = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
    }
    fb::lockfolder::provide();
    int rc = 0;
    try {
        // A private copy: nobody else's lock folder or work on the cached file gets in the way.
        const fs::path work = fs::temp_directory_path() / ("bench_backup-" + std::to_string(::getpid()));
        fs::create_directories(work);
        const fs::path db = work / "ZARVIK.FDB";
        fs::copy_file(source, db, fs::copy_options::overwrite_existing);
        // Megabytes here are decimal, 10^6 bytes.
        std::printf("%s: %.0f MB\n", source.c_str(), static_cast<double>(fs::file_size(db)) / 1e6);

        Series gbakRuns{"gbak -b", {}}, gbakBoth{"gbak -b, then gbak -c", {}},
            serviceRuns{"service backup", {}}, verifiedRuns{"backup + verification", {}};
        // This first backup is not timed; it reads the copy once so every timed run finds it
        // cached.
        gbak(db, work / "warm.fbk"); // the file into the page cache
        for (int r = 0; r < runs; ++r) {
            gbakRuns.seconds.push_back(gbak(db, work / "gbak.fbk"));
            // The combined figure adds this run's gbak -b time to a restore of that same file.
            gbakBoth.seconds.push_back(gbakRuns.seconds.back() +
                                       gbakRestore(work / "gbak.fbk", work / "R.FDB"));
            serviceRuns.seconds.push_back(serviceBackup(db, work / "service.fbk"));
            verifiedRuns.seconds.push_back(verifiedBackup(db, work / "backups"));
            std::printf("run %d: gbak -b %.2f s, gbak -b and -c %.2f s, service %.2f s, verified %.2f s\n",
                        r + 1, gbakRuns.seconds.back(), gbakBoth.seconds.back(), serviceRuns.seconds.back(),
                        verifiedRuns.seconds.back());
        }
        // The sizes come from the files of the last run.
        std::printf("backup sizes: gbak %.1f MB, service %.1f MB\n",
                    static_cast<double>(fs::file_size(work / "gbak.fbk")) / 1e6,
                    static_cast<double>(fs::file_size(work / "service.fbk")) / 1e6);
        // Each median is divided by the two gbak medians, so gbak -b's own row shows 1.00 in its
        // first ratio.
        for (const Series* s : {&gbakRuns, &gbakBoth, &serviceRuns, &verifiedRuns})
            std::printf("%-24s median %.2f s (%.2f× gbak -b, %.2f× gbak -b and -c)\n", s->name, s->median(),
                        s->median() / gbakRuns.median(), s->median() / gbakBoth.median());
        // The work directory is removed only when every run succeeded; after an exception it stays
        // on disk.
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_backup: %s\n", e.what());
        rc = 1;
    }
    // The client libraries are shut down whether the runs succeeded or threw.
    fb::ClientLibrary::shutdownAll();
    return rc;
}
