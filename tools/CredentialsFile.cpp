/*
 * Makes and stores the directory's login on its server: a new or given password is checked, a
 * group name becomes its id, and the credentials file is replaced whole or not at all.
 * PendingCredentialsFile's constructor writes the complete text to a hidden temporary file in the
 * target folder. commit() renames that file over the target, and the destructor deletes a
 * temporary that was never committed. Every failure is thrown as fb::Error naming the file and the
 * system's error text.
 */
#include "tools/CredentialsFile.h"

#include "fbclient/FbError.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace tools {

namespace {

// Reads errno when called, so it must follow the failing call before anything else can change
// errno.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file) {
    throw fb::Error(what + " " + file.string() + ": " + std::strerror(errno));
}

// write may take only part of the text, so it is called again for the rest; EINTR retries, and a
// return of 0 counts as failure so the loop cannot spin forever.
void writeAll(int fd, std::string_view text, const std::filesystem::path& file) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write", file);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::string randomPassword() {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string password;
    while (password.size() < 24) {
        unsigned char bytes[32];
        // getrandom may return fewer than 32 bytes; only the n returned are used, and the outer
        // loop asks again until 24 characters are kept.
        const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw fb::Error(std::string("no random numbers: ") + std::strerror(errno));
        // 62 * 4 = 248: bytes above it are dropped so that every character is equally likely.
        for (ssize_t i = 0; i < n && password.size() < 24; ++i) {
            // Example: byte 70 gives 70 % 62 = 8, the letter 'I'; byte 250 is skipped and costs
            // one more byte.
            if (bytes[i] < 248)
                password += kAlphabet[bytes[i] % kAlphabet.size()];
        }
    }
    return password;
}

std::string checkedPassword(const std::string& line) {
    // One trailing newline is dropped, so a line read with or without it gives the same password;
    // a carriage return stays and is then refused.
    std::string password = line;
    if (!password.empty() && password.back() == '\n')
        password.pop_back();
    if (password.empty())
        throw fb::Error("the password on standard input is empty");
    for (const char c : password) {
        // '!' to '~' is 0x21 to 0x7E, so space, control characters and every byte of a non-ASCII
        // character fall outside, whether char is signed or not.
        if (c < '!' || c > '~')
            throw fb::Error("the password may hold printable ASCII characters only, without spaces");
    }
    return password;
}

unsigned groupId(const std::string& group) {
    errno = 0;
    const ::group* entry = ::getgrnam(group.c_str());
    // A null entry means the group is missing or the lookup failed; both get the same message.
    if (!entry)
        throw fb::Error("the group " + group + " does not exist: make it with 'addgroup --system " + group +
                        "' and add the directory's users to it ('adduser USER " + group +
                        "'), or name another with --group");
    return entry->gr_gid;
}

PendingCredentialsFile::PendingCredentialsFile(std::filesystem::path file, const ServerCredentials& login,
                                               const std::string& group)
    : m_file(std::move(file)) {
    // An empty group means a private file: no change of group, mode 0600, and a new folder 0700.
    const bool shared = !group.empty();
    const unsigned gid = shared ? groupId(group) : 0;
    // A bare file name has an empty parent, so "." stands for the current folder.
    const std::filesystem::path folder = m_file.parent_path().empty() ? "." : m_file.parent_path();
    std::error_code ec;
    // An existing folder keeps its mode; only a folder made here gets 0755 or 0700.
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw fb::Error("cannot make the folder " + folder.string() + ": " + ec.message());
        ::chmod(folder.c_str(), shared ? 0755 : 0700);
    }

    // The temporary lives in the same folder, so the final rename stays on one file system;
    // "a/login" gives "a/.login.XXXXXX".
    std::string temporary = (folder / ".").string();
    temporary += m_file.filename().string();
    temporary += ".XXXXXX";
    // mkostemp replaces the six X's with a unique suffix and creates the file.
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // 0600 from the start
    if (fd < 0)
        fail("cannot write in", folder);
    try {
        // The owner is kept (-1), and the mode widens to 0640 only after the group change
        // succeeded.
        if (shared && (::fchown(fd, static_cast<uid_t>(-1), gid) != 0 || ::fchmod(fd, 0640) != 0))
            fail("cannot give the group " + group + " the file", temporary);
        writeAll(fd,
                 "# The directory's login on its Firebird server, written by zarvik_db adduser.\n"
                 "# Keep it from other users: the programs refuse a file that others may read.\n"
                 "user=" +
                     login.user + "\npassword=" + login.password + "\n",
                 temporary);
        // Flushed to disk before the rename, so the renamed file does not turn up without its
        // content.
        if (::fsync(fd) != 0)
            fail("cannot write", temporary);
        const int closed = ::close(fd);
        // Cleared before the check, so the catch below does not close the descriptor a second
        // time.
        fd = -1;
        if (closed != 0)
            fail("cannot write", temporary);
    } catch (...) {
        // m_temporary is still empty here, so the cleanup must happen in this block; the
        // destructor would delete nothing.
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Set only once the file is complete; from here the destructor deletes it unless commit()
    // succeeds.
    m_temporary = temporary;
}

PendingCredentialsFile::~PendingCredentialsFile() {
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void PendingCredentialsFile::commit() {
    // When the rename fails, m_temporary stays set, so the destructor removes the new file and the
    // old one is left as it was.
    if (::rename(m_temporary.c_str(), m_file.c_str()) != 0)
        fail("cannot replace", m_file);
    // Nothing is left to delete: the temporary now carries the target's name.
    m_temporary.clear();
}

} // namespace tools
