#pragma once

#include "fbclient/FbHandle.h"

#include <string>

namespace fb {

class ClientLibrary;

// An attachment to a server's service manager ("host[/port]:service_mgr", "inet://host/service_mgr"), used
// for user administration: the security database itself is closed to remote attachments. Detaches on
// destruction.
class ServiceManager {
public:
    ServiceManager(ClientLibrary& lib, const std::string& service, const std::string& user,
                   const std::string& password);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // Adds a user to the server's security database; fails with the server's text when the user exists.
    void addUser(const std::string& name, const std::string& password);
    // Sets the password of an existing user.
    void setPassword(const std::string& name, const std::string& password);

private:
    void runUserAction(unsigned char action, const std::string& name, const std::string& password);

    ClientLibrary* m_lib;
    ServiceHandle m_handle;
};

} // namespace fb
