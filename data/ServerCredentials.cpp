/*
 * Finds and parses the login for a directory held on a server. find() uses the per-user file when
 * it exists and otherwise the system-wide one. read() opens the chosen file once and checks,
 * through that same descriptor, that it is a regular file others can neither read nor write. It
 * then parses the file's key=value lines. Each failure becomes a CredentialsError whose text names
 * the file.
 */
#include "data/ServerCredentials.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kDefaultUser = "pelms";

// Strips spaces, tabs and carriage returns from both ends, so " user\r" becomes "user". An
// all-blank text gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Reads the whole (small) file from a descriptor the checks were made on.
std::string contentsOf(int fd) {
    std::string text;
    char buffer[4096];
    // Reads to end of file or to the first error, retrying a read that a signal interrupted.
    // Reading stops once more than 65536 bytes are held, so the text never grows more than one
    // buffer past that.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > 65536)
            break;
    }
    return text;
}

} // namespace

bool ServerCredentials::isServerName(std::string_view name) {
    return name.find(':') != std::string_view::npos;
}

std::filesystem::path ServerCredentials::userFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used; an unset, empty or relative one falls through to
    // the home folder.
    if (config && config[0] == '/')
        return std::filesystem::path(config) / "zarvik" / "credentials";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // Never a folder relative to wherever the program was started.
        const ::passwd* entry = ::getpwuid(::geteuid());
        // With neither an absolute HOME nor a home folder in the user's password entry, the root
        // folder is used.
        home = entry && entry->pw_dir ? entry->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config" / "zarvik" / "credentials";
}

std::filesystem::path ServerCredentials::systemFile() {
    return "/etc/zarvik/credentials";
}

ServerCredentials ServerCredentials::find() {
    std::error_code ec;
    const std::filesystem::path user = userFile();
    // exists() with an error_code does not throw; when it cannot tell, the file counts as absent
    // and the next one is tried.
    if (std::filesystem::exists(user, ec))
        return read(user);
    const std::filesystem::path system = systemFile();
    if (std::filesystem::exists(system, ec))
        return read(system);
    throw CredentialsError("Справочник на сервере требует пароль, а файла с ним нет: ни " + user.string() +
                           ", ни " + system.string() +
                           ".\nЕго пишет администратор сервера командой zarvik_db adduser.");
}

ServerCredentials ServerCredentials::read(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from blocking on a FIFO that stands at the path; O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw CredentialsError("Нет доступа к файлу с паролем сервера справочника " + file.string() + ": " +
                               std::strerror(errno) + ".");
    struct stat st {};
    // The checks use fstat on the open descriptor, so they concern the very file that is read and
    // not whatever the path names later. The content is read only when every check passes, and the
    // descriptor is closed before any of the errors below is thrown.
    const bool statted = ::fstat(fd, &st) == 0;
    std::string text;
    if (statted && S_ISREG(st.st_mode) && !(st.st_mode & (S_IROTH | S_IWOTH)))
        text = contentsOf(fd);
    ::close(fd);
    if (!statted || !S_ISREG(st.st_mode))
        throw CredentialsError("Файл с паролем сервера справочника " + file.string() + " не обычный файл.");
    // A secret every local user can read is no secret: refused rather than used.
    if (st.st_mode & (S_IROTH | S_IWOTH))
        throw CredentialsError("Файл с паролем сервера справочника " + file.string() +
                               " открыт всем пользователям компьютера, и пароль из него не используется.\n"
                               "Администратору: chmod o-rwx " +
                               file.string());

    // The user stays the built-in default unless a user= line gives a non-empty value. A later
    // password= line replaces an earlier one, even when its value is empty.
    ServerCredentials credentials{kDefaultUser, {}};
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string entry = trimmed(line);
        const auto eq = entry.find('=');
        // Blank lines, lines starting with '#' after trimming, and lines without '=' are skipped.
        // The line splits at its first '=', so "password = a=b" gives the password "a=b".
        if (entry.empty() || entry.front() == '#' || eq == std::string::npos)
            continue;
        const std::string key = trimmed(std::string_view(entry).substr(0, eq));
        const std::string value = trimmed(std::string_view(entry).substr(eq + 1));
        if (key == "user" && !value.empty())
            credentials.user = value;
        else if (key == "password")
            credentials.password = value;
    }
    // A password left empty, whether it was never given or was given as empty, fails here rather
    // than being sent to the server.
    if (credentials.password.empty())
        throw CredentialsError("В файле с паролем сервера справочника " + file.string() +
                               " нет пароля (строки password=…).");
    return credentials;
}
