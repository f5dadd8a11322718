/*
 * Runs a private Firebird server for the tests. The constructor picks a free loopback port, builds
 * a root folder with copied system files and a configuration naming that port, creates the
 * security database with isql, then starts the server and waits until the port accepts
 * connections. Both children are forked with FIREBIRD and FIREBIRD_LOCK pointing into the object's
 * folder, with their output appended to a log there, and they are killed should the test process
 * die. m_pid is the running server or -1: start does nothing while a server runs, and stop, freeze
 * and thaw do nothing without one.
 */
#include "tests/support/FirebirdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

const std::filesystem::path kSystemRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// A port nobody listens on now; the server takes it right after.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0 from the value-initialisation, which lets the kernel choose the port that
    // getsockname then reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Starts a program with extra environment entries; with dieWithParent it gets SIGKILL when this
// process ends, so no server outlives a crashed test.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            bool dieWithParent, const std::filesystem::path& output) {
    // Anything the server makes of a name it does not know stays in the test's folder.
    const std::string folder = output.parent_path().string();
    // The pid is taken before fork so the child can tell whether its parent already ended before
    // PR_SET_PDEATHSIG took effect. In that case getppid differs and the child leaves with 127.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid > 0)
        return pid;
    if (dieWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    }
    // putenv stores the pointer itself. The child never returns from here, so the caller's strings
    // stay valid until execv copies the environment.
    for (const std::string& entry : extraEnv)
        ::putenv(const_cast<char*>(entry.c_str()));
    if (::chdir(folder.c_str()) != 0)
        ::_exit(127);
    if (::chdir(folder.c_str()) != 0)
        ::_exit(127);
    // stdout is appended to the log and stderr is duplicated onto it, so both streams share one
    // file. If freopen fails, both keep what the child inherited.
    if (FILE* out = std::freopen(output.c_str(), "a", stdout)) {
        ::dup2(::fileno(out), STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv needs a null-terminated array and does not search PATH, so argv must start with a full
    // path.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// The wait is retried when a signal interrupts it. A child ended by a signal, such as the SIGKILL
// in the destructor, gives -1.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls every 20 ms with WNOHANG, which also reaps the child once it has ended.
bool exitedWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

// The order matters. The port is chosen first because writeConfiguration puts it into
// firebird.conf. The folders must exist before files are copied into them. The security database
// must exist before the server starts, since the configuration names it.
FirebirdServer::FirebirdServer()
    : m_port(freeLoopbackPort()) {
    std::filesystem::create_directories(m_dir.file("root") / "intl");
    std::filesystem::create_directories(m_dir.file("lock"));
    std::filesystem::create_directories(dataDir());
    writeConfiguration();
    createSecurityDatabase();
    start();
}

// SIGKILL followed by a wait, so no zombie is left.
FirebirdServer::~FirebirdServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        waitFor(m_pid);
    }
}

std::string FirebirdServer::address() const {
    return "127.0.0.1/" + std::to_string(m_port);
}

void FirebirdServer::writeConfiguration() const {
    const auto root = m_dir.file("root");
    // The character sets must be a real copy in a private root: a link is not followed.
    std::filesystem::copy_file(kSystemRoot / "intl" / "libfbintl.so", root / "intl" / "libfbintl.so");
    std::filesystem::copy_file(kSystemRoot / "intl" / "fbintl.conf", root / "intl" / "fbintl.conf");
    std::filesystem::copy_file(kSystemRoot / "firebird.msg", root / "firebird.msg");
    // The same file is named by SecurityDatabase and by the security.db alias.
    const std::string security = m_dir.file("security3.fdb").string();
    // The server listens on loopback only, on m_port, in Super mode, with UDFs off.
    writeFile(root / "firebird.conf", "RemoteServicePort = " + std::to_string(m_port) +
                                          "\nRemoteBindAddress = 127.0.0.1\n"
                                          "ServerMode = Super\nSecurityDatabase = " +
                                          security + "\nUdfAccess = None\n");
    writeFile(root / "databases.conf", "security.db = " + security + "\n");
    writeFile(adminPasswordFile(), "# Password for firebird SYSDBA user\nISC_USER=SYSDBA\nISC_PASSWORD=\"" +
                                       std::string(kAdminPassword) + "\"\n");
}

void FirebirdServer::addAliasLine(const std::string& line) const {
    {
        // The stream is closed at the end of its block, so the line is written before the file's
        // time is changed.
        std::ofstream out(databasesConf(), std::ios::app);
        out << line << '\n';
    }
    databasesConfChanged();
}

void FirebirdServer::databasesConfChanged() const {
    // The server notices a change by the file's time, in whole seconds: a change within the second of
    // its start would go unseen, and an unknown alias is taken as a file name in the server's folder.
    const auto conf = databasesConf();
    // Each call adds two seconds to the file's own time rather than to the clock. Repeated changes
    // within one real second therefore still move the time forward each time.
    std::filesystem::last_write_time(conf, std::filesystem::last_write_time(conf) + std::chrono::seconds(2));
}

void FirebirdServer::createSecurityDatabase() const {
    // The engine inside isql makes the file its own security database and SYSDBA its first user.
    const auto script = m_dir.file("security.sql");
    writeFile(script, "CREATE DATABASE '" + m_dir.file("security3.fdb").string() +
                          "';\nCREATE USER SYSDBA PASSWORD '" + kAdminPassword + "';\nCOMMIT;\n");
    // With FIREBIRD pointing at the private root, isql's engine reads the configuration written
    // above. Only exit code 0 counts as success.
    const pid_t pid =
        spawn({"/usr/bin/isql-fb", "-user", "SYSDBA", "-q", "-i", script.string()},
              {"FIREBIRD=" + m_dir.file("root").string(), "FIREBIRD_LOCK=" + m_dir.file("lock").string()},
              true, m_dir.file("isql.log"));
    if (waitFor(pid) != 0)
        throw std::runtime_error("the security database was not created, see " +
                                 m_dir.file("isql.log").string());
}

// A successful connect means the server listens. The socket is closed either way.
bool FirebirdServer::acceptsConnections() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

void FirebirdServer::start() {
    if (m_pid > 0)
        return;
    m_pid = spawn({kBinary},
                  {"FIREBIRD=" + m_dir.file("root").string(), "FIREBIRD_LOCK=" + m_dir.file("lock").string()},
                  true, m_dir.file("server.log"));
    // Polls every 20 ms for up to 30 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!acceptsConnections()) {
        // This waitpid has reaped the ended child, so m_pid is reset to keep later signals off a
        // pid that may be reused.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("the Firebird server ended at start");
        }
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error("the Firebird server does not listen on port " + std::to_string(m_port));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// SIGTERM gets 3 s to work before SIGKILL follows. Either path reaps the child, and m_pid becomes
// -1 so start can run a new server.
void FirebirdServer::stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGCONT); // a frozen server hears the stop
    ::kill(m_pid, SIGTERM);
    if (!exitedWithin(m_pid, std::chrono::seconds(3))) {
        ::kill(m_pid, SIGKILL);
        waitFor(m_pid);
    }
    m_pid = -1;
}

// SIGSTOP suspends the server while its port stays open, so clients connect and then hang until
// thaw sends SIGCONT.
void FirebirdServer::freeze() {
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void FirebirdServer::thaw() {
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

} // namespace testsupport
