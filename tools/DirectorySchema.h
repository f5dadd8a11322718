#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fb {
class Attachment;
}

namespace tools {

// Creation of the directory database. The programs never create or alter the schema: this is
// the administrator's and the test suite's way to get a database file.
struct DirectoryDatabase {
    static constexpr const char* kClientLibrary = "libfbclient.so.2";
    static constexpr const char* kUser = "pelms";
    static constexpr const char* kPassword = "tramvino";

    // Asked between the steps of a creation: true deletes the new database and throws Interrupted.
    using StopRequest = std::function<bool()>;

    // Creates a new file holding table TSPR and generator GEN_PID (SQL dialect 1, WIN1251 text
    // with a Cyrillic collation). Fails when the file exists.
    static void create(const std::string& path, const StopRequest& stopRequested = {});
    // The same through a server ("host:path", "host/port:alias"), as its administrator: only
    // administrators may create databases there. The directory's user gets the rights the programs need.
    static void createOnServer(const std::string& database, const std::string& adminUser,
                               const std::string& adminPassword, const StopRequest& stopRequested = {});
    // Attaches in dialect 1 with the programs' login for a file, or for a server with the login from
    // the credentials file (ServerCredentials::find).
    static fb::Attachment attach(const std::string& path);

private:
    static void createAs(const std::string& database,
                         const std::vector<std::pair<std::string, std::string>>& creator,
                         bool grantToDirectoryUser, const StopRequest& stopRequested);
};

} // namespace tools
