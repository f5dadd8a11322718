/*
 * Adds one "alias = path" line to the server's alias file, but only after scanning the file for
 * that alias. entryOf reads the whole file, cuts comments, skips lines inside brace blocks and
 * returns the first top-level "name = value" whose name matches without regard to case. From that
 * result addAlias either does nothing, throws, or appends the line in a single write.
 */
#include "tools/DatabasesConf.h"

#include "fbclient/FbError.h"
#include "tools/ServerSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tools {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so a CRLF file reads like an LF one; a
// line of blanks only gives "".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string readWhole(const std::filesystem::path& conf) {
    std::ifstream in(conf, std::ios::binary);
    if (!in)
        throw fb::Error("cannot read " + conf.string() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::pair<std::string, std::string> DatabasesConf::entryOf(const std::filesystem::path& conf,
                                                           const std::string& alias) {
    std::istringstream lines(readWhole(conf));
    // An alias may carry a block of its own settings in braces; lines inside it are no aliases.
    int depth = 0;
    for (std::string line; std::getline(lines, line);) {
        // Everything from the first '#' on is cut before trimming, so "# old = /a" becomes empty
        // and is skipped.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (line.front() == '{') {
            ++depth;
            continue;
        }
        if (line.front() == '}') {
            // A stray '}' never takes depth below zero, so the lines after it still count as
            // aliases.
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        const auto eq = line.find('=');
        if (depth > 0 || eq == std::string::npos)
            continue;
        const std::string name = trimmed(line.substr(0, eq));
        // Only the first match is returned: "zarvik" finds "ZARVIK = /srv/z.fdb" and reports the
        // name as spelled there, "ZARVIK".
        if (sameIgnoringCase(name, alias))
            return {name, trimmed(line.substr(eq + 1))};
    }
    return {};
}

DatabasesConf::Change DatabasesConf::addAlias(const std::filesystem::path& conf, const std::string& path,
                                              const std::string& alias) {
    const std::string line = databasesConfLine(path, alias);
    const auto [name, existing] = entryOf(conf, alias);
    // AlreadyThere needs the exact spelling and the exact path; the same path under a name that
    // differs only in case falls through to the refusal.
    if (name == alias && existing == path)
        return Change::AlreadyThere;
    // The server may compare aliases without case: ZARVIK and zarvik would be one alias defined twice.
    if (!name.empty())
        throw fb::Error(conf.string() + " already gives the alias " + name + " to " + existing +
                        ": not changed (edit that line, or choose another NAME)");

    const std::string text = readWhole(conf);
    // A newline is put first when the file's last line lacks one, so the new entry never joins
    // that line.
    const std::string addition = (text.empty() || text.back() == '\n' ? "" : "\n") + line + "\n";
    // Appended in one write: the server may read the file at any moment.
    const int fd = ::open(conf.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throw fb::Error("cannot write " + conf.string() + ": " + std::strerror(errno));
    const ssize_t written = ::write(fd, addition.data(), addition.size());
    // errno is saved at once because close() may overwrite it; a failed write reports its own
    // error, and a short write or failed close reports the error left after close.
    const int error = errno;
    const int closed = ::close(fd);
    if (written != static_cast<ssize_t>(addition.size()) || closed != 0)
        throw fb::Error("cannot write " + conf.string() + ": " + std::strerror(written < 0 ? error : errno));
    return Change::Added;
}

} // namespace tools
