#pragma once

#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A private Firebird server for one test, listening on 127.0.0.1 only: its own configuration root,
// security database (SYSDBA with kAdminPassword), lock folder and port, all in a temporary folder.
// No system service or system configuration is touched. The server process gets SIGKILL when the
// test process ends for any reason, and on destruction.
class FirebirdServer {
public:
    static constexpr const char* kAdminPassword = "wheel7admin";
    static constexpr const char* kBinary = "/usr/sbin/firebird";

    // Prepares the folder and starts the server; throws when it does not come up.
    FirebirdServer();
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // "127.0.0.1/PORT": the server part of a connection string.
    std::string address() const;
    int port() const { return m_port; }
    // A folder the server may create databases in.
    std::filesystem::path dataDir() const { return m_dir.file("data"); }
    // The administrator's password as Debian's SYSDBA.password holds it.
    std::filesystem::path adminPasswordFile() const { return m_dir.file("SYSDBA.password"); }
    // Adds a line to the server's databases.conf (read again by the server when it changes).
    void addAliasLine(const std::string& line) const;
    // The server's databases.conf, for tools that edit it; after an edit, databasesConfChanged().
    std::filesystem::path databasesConf() const { return m_dir.file("root") / "databases.conf"; }
    void databasesConfChanged() const;

    // Stops the server as a service stop does (SIGTERM, SIGKILL if it lingers) and starts it again.
    void stop();
    void start();
    // The server stops answering and answers again (SIGSTOP, SIGCONT): its connections stay open.
    void freeze();
    void thaw();
    bool isRunning() const { return m_pid > 0; }

private:
    void writeConfiguration() const;
    void createSecurityDatabase() const;
    bool acceptsConnections() const;

    TempDir m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace testsupport
