#pragma once

#include <string>

namespace tools {

// Setting a Firebird server up for a directory shared by several workplaces: the user the programs
// log in as, and the line that gives the database its alias.
struct AdminCredentials {
    std::string user = "SYSDBA";
    std::string password;
};

// The administrator's credentials from a file: Debian's SYSDBA.password (ISC_USER=..., ISC_PASSWORD="...")
// or a file holding only the password. Throws when the file cannot be read or holds no password.
AdminCredentials readAdminCredentials(const std::string& path);

// Whether a database name goes to a server ("host:path", "host/port:alias", "inet://host/alias")
// rather than naming a file here.
bool isServerName(const std::string& name);

// "host[/port]" or "inet://host[:port]" to the server's service manager name.
std::string serviceManagerName(const std::string& server);

// Creates the directory's user on the server with the password, or sets it when the user exists.
// Returns what was done.
std::string setUpDirectoryUser(const std::string& server, const AdminCredentials& admin,
                               const std::string& password);

// "zarvik = /var/lib/firebird/3.0/data/ZARVIK.FDB": the alias line for the server's databases.conf.
// The path must be absolute: the server resolves a relative one against its own working folder.
std::string databasesConfLine(const std::string& path, const std::string& alias);

} // namespace tools
