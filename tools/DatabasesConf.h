#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace tools {

// The server's alias file (databases.conf), edited so that the step is safe to repeat: the server
// refuses every connection ("Server misconfigured") when one alias is defined twice.
class DatabasesConf {
public:
    static constexpr const char* kDebianFile = "/etc/firebird/3.0/databases.conf";

    enum class Change { Added, AlreadyThere };

    // Adds "ALIAS = PATH" once. Nothing changes when the alias already names that path; an alias that
    // names another path is refused (throws), as is a path that is not absolute or an unusable alias.
    static Change addAlias(const std::filesystem::path& conf, const std::string& path,
                           const std::string& alias);

private:
    // The alias as the file spells it (compared without case) and its path; both empty when it has none.
    static std::pair<std::string, std::string> entryOf(const std::filesystem::path& conf,
                                                       const std::string& alias);
};

} // namespace tools
