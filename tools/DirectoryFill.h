#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tools {

struct FillOptions {
    int count = 300;
    int photos = 0; // rows given a portrait, spread over the whole fill
    int commitEvery = 50000;
    std::function<void(int)> progress;   // rows written so far, after each commit
    std::function<bool()> stopRequested; // asked before each row (and between the creation's steps)
};

// The demo directory: a few hundred subscribers, some with portraits.
FillOptions demoOptions();

// Creates the file when it is missing and fills it with generated subscribers (fixed seed).
// Refuses a file that already holds subscribers: a second fill would repeat the same people.
// Returns the rows stored: options.count, or fewer when a stop was requested. A stopped fill rolls back
// the rows since its last commit and leaves the committed ones as a whole directory (GEN_PID past their
// keys, the name index active); a stop during the file's creation deletes it and throws Interrupted.
int fillDirectory(const std::string& path, const FillOptions& options);

// The benchmarks' generated directory of this size: cache/<rows>/ZARVIK.FDB, made once and kept; a file
// with another row count is made again. Returns the file.
std::filesystem::path cachedDirectory(const std::filesystem::path& cache, int rows);

} // namespace tools
