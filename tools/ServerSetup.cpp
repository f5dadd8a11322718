/*
 * Prepares a Firebird server for the directory. It reads administrator credentials from a file,
 * forms the service manager name, creates or updates the directory's user through the service
 * manager, and composes a databases.conf alias line.
 */
#include "tools/ServerSetup.h"

#include "data/ServerCredentials.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbError.h"
#include "fbclient/FbService.h"
#include "tools/DirectorySchema.h"

#include <firebird/Interface.h>

#include <fstream>

namespace tools {

namespace {

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Whitespace-only text gives an empty string. Otherwise the text runs from first to last
    // non-space inclusive, so '  a b \r' gives 'a b'.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string unquoted(std::string text) {
    // Only a matching pair of quotes at both ends is removed; a lone or mismatched quote stays.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

AdminCredentials readAdminCredentials(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw fb::Error("cannot read the administrator's password from " + path);
    AdminCredentials admin;
    std::string firstLine;
    // Once any line holds '=', the file is read as assignments and bare lines are ignored.
    // Otherwise its first non-comment line is the password.
    bool assignments = false;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            if (firstLine.empty())
                firstLine = line;
            continue;
        }
        assignments = true;
        const std::string name = trimmed(line.substr(0, eq));
        const std::string value = unquoted(trimmed(line.substr(eq + 1)));
        // An empty ISC_USER keeps the default user, and a later ISC_PASSWORD line overrides an
        // earlier one.
        if (name == "ISC_USER" && !value.empty())
            admin.user = value;
        else if (name == "ISC_PASSWORD")
            admin.password = value;
    }
    if (!assignments)
        admin.password = firstLine;
    if (admin.password.empty())
        throw fb::Error(path + " holds no password");
    return admin;
}

bool isServerName(const std::string& name) {
    return ServerCredentials::isServerName(name);
}

std::string serviceManagerName(const std::string& server) {
    if (server.rfind("inet://", 0) == 0)
        return server + "/service_mgr";
    return server + ":service_mgr";
}

std::string setUpDirectoryUser(const std::string& server, const AdminCredentials& admin,
                               const std::string& password) {
    auto& lib = fb::ClientLibrary::load(DirectoryDatabase::kClientLibrary);
    try {
        fb::ServiceManager service(lib, serviceManagerName(server), admin.user, admin.password);
        service.addUser(DirectoryDatabase::kUser, password);
        return std::string("user ") + DirectoryDatabase::kUser + " created on " + server;
    } catch (const fb::DatabaseError& e) {
        // Only a duplicate-user error falls through to setting the password; every other error is
        // rethrown.
        if (!e.hasCode(isc_unique_key_violation) && !e.hasCode(isc_no_dup))
            throw;
    }
    // A service that failed an action stays busy with it: the next action gets a fresh attachment.
    fb::ServiceManager service(lib, serviceManagerName(server), admin.user, admin.password);
    service.setPassword(DirectoryDatabase::kUser, password);
    return std::string("user ") + DirectoryDatabase::kUser + " existed on " + server + ": password set";
}

std::string databasesConfLine(const std::string& path, const std::string& alias) {
    if (path.empty() || path.front() != '/')
        throw fb::Error("the database path must be absolute (as the server sees it): " + path);
    // Spaces, tabs, '=', ':' and '/' are refused. For example, 'zarvik' with /data/Z.FDB gives
    // 'zarvik = /data/Z.FDB'.
    if (alias.empty() || alias.find_first_of(" \t=:/") != std::string::npos)
        throw fb::Error("not a usable alias: '" + alias + "'");
    return alias + " = " + path;
}

} // namespace tools
