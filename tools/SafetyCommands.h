#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// zarvik_db backup, restore, check and lock-folder: the directory file kept safe where it is deployed.
extern const char* const kSafetyUsage;

// Runs the command when args name one of these; nullopt otherwise. The result is the exit code (2 for a
// usage error, written to err with the usage). Errors of the work itself are thrown.
std::optional<int> runSafetyCommand(const std::vector<std::string>& args, std::ostream& out,
                                    std::ostream& err);

} // namespace tools
