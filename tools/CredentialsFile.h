#pragma once

#include "data/ServerCredentials.h"

#include <filesystem>
#include <string>

namespace tools {

// The server deployment's own secret, as `zarvik_db adduser` makes and stores it.

// A new password: 24 letters and digits from the kernel's random generator.
std::string randomPassword();

// A password an administrator gives (one line of standard input, never the command line). Throws when it
// is empty or holds anything but printable ASCII without spaces, which every client passes unchanged.
std::string checkedPassword(const std::string& line);

// The group's id; throws, saying how to make it, when the group does not exist.
unsigned groupId(const std::string& group);

// The file written whole or not at all: the constructor writes a new file beside it, closed to others
// from the start; commit() renames it over the old one; without commit() it is deleted. So the old
// file stays until the server has the new password. With a group the file is 0640 for that group (the
// system-wide file), else 0600. A missing folder is made (0755 with a group, else 0700).
class PendingCredentialsFile {
public:
    PendingCredentialsFile(std::filesystem::path file, const ServerCredentials& login,
                           const std::string& group);
    ~PendingCredentialsFile();
    PendingCredentialsFile(const PendingCredentialsFile&) = delete;
    PendingCredentialsFile& operator=(const PendingCredentialsFile&) = delete;

    void commit();

private:
    std::filesystem::path m_file;
    std::string m_temporary;
};

inline void writeCredentialsFile(const std::filesystem::path& file, const ServerCredentials& login,
                                 const std::string& group) {
    PendingCredentialsFile(file, login, group).commit();
}

} // namespace tools
