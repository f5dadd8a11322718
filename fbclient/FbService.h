#pragma once

#include "fbclient/FbHandle.h"

#include <string>
#include <vector>

namespace fb {

class ClientLibrary;
class Xpb;

// An attachment to a server's service manager ("host[/port]:service_mgr", "inet://host/service_mgr"), used
// for user administration: the security database itself is closed to remote attachments; or to the
// embedded engine's own one (local()), for backups and validation of the files of this machine. Detaches
// on destruction.
class ServiceManager {
public:
    ServiceManager(ClientLibrary& lib, const std::string& service, const std::string& user,
                   const std::string& password);
    // The embedded engine's service manager, as user (who owns what it restores; no password is checked);
    // file names given to it are UTF-8.
    static ServiceManager local(ClientLibrary& lib, const std::string& user);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Adds a user to the server's security database; fails with the server's text when the user exists.
    void addUser(const std::string& name, const std::string& password);
    // Sets the password of an existing user.
    void setPassword(const std::string& name, const std::string& password);

    // Writes a backup of the database into file, in the engine's own format (what gbak restores), from one
    // snapshot of it while others go on writing.
    void backup(const std::string& database, const std::string& file);
    // Restores a backup into a new database file; without indexes for a copy that is only read through.
    enum class Indexes { Build, Skip };
    void restore(const std::string& file, const std::string& database, Indexes indexes = Indexes::Build);
    // Validates every page and record of the database file. The lines the validation reports: none when
    // the file is sound. Damage that stops the engine's reading ends it with the engine's error instead.
    std::vector<std::string> validate(const std::string& database);

private:
    struct LocalTag {};
    ServiceManager(ClientLibrary& lib, const std::string& user, LocalTag);
    // Starts the action and reads its output to the end; the action's error arrives with the last read.
    std::vector<std::string> run(Xpb& start);
    bool running();
    void runUserAction(unsigned char action, const std::string& name, const std::string& password);

    ClientLibrary* m_lib;
    ServiceHandle m_handle;
    bool m_local = false;
};

} // namespace fb
