#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// The login for a directory held by a server. A local file keeps the programs' fixed login (the
// embedded engine checks none); a server deployment has a secret of its own, in a file that
// `zarvik_db adduser` writes and only the directory's users may read. No Qt: zarvik_db uses it too.
struct ServerCredentials {
    std::string user;
    std::string password;

    // Whether a database name goes to a server ("host:path", "host/port:alias", "inet://host/alias")
    // rather than naming a file here.
    static bool isServerName(std::string_view name);

    // $XDG_CONFIG_HOME/zarvik/credentials (~/.config/zarvik/credentials): one user's, wins when present.
    static std::filesystem::path userFile();
    // /etc/zarvik/credentials: for every user of the machine in the file's group.
    static std::filesystem::path systemFile();

    // The login from the user's file, else the system-wide one. Throws CredentialsError, naming the
    // file, when neither exists, the one found cannot be read, others may read or write it, or it holds
    // no password.
    static ServerCredentials find();
    static ServerCredentials read(const std::filesystem::path& file);
};

// Said to the user as it is: the texts are Russian and name the file.
class CredentialsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
