// zarvik_db on paths of every kind, in a locale without UTF-8 as well as with it: the file made is the
// file named, the bare name lands in the current folder, and a name that is not UTF-8 is refused.
#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/TempDir.h"
#include "tools/DirectorySchema.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the pipe could not be made or the child did not exit normally.
struct ToolRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs zarvik_db with these arguments (bytes as they are, no shell) in a folder and a locale.
ToolRun zarvikDb(const std::vector<std::string>& args, const fs::path& cwd, const char* locale) {
    // One pipe carries both streams, so output keeps stdout and stderr in the order the tool wrote
    // them; the copies made by dup2 lose close-on-exec and stay open in the tool.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    // In the child, 126 marks a failed chdir and 127 a failed exec; both arrive as exitCode.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::setenv("LC_ALL", locale, 1);
        // argv[0] is the tool's path, and the arguments follow byte for byte, so names that are
        // not UTF-8 reach the tool unchanged.
        std::vector<char*> argv{const_cast<char*>(ZARVIK_DB_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZARVIK_DB_PATH, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ToolRun run;
    char buffer[512];
    ssize_t n;
    // End of file comes only once every write end is closed, which is why the parent closes its
    // own copy first.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which none of these expectations accepts.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Opens the file directly, not through the tool, so the count shows what the file at that exact
// path holds.
std::int64_t subscribers(const fs::path& file) {
    fb::Attachment att = tools::DirectoryDatabase::attach(file.string());
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    return fb::queryInt(att, tr, "SELECT COUNT(*) FROM TSPR");
}

TEST(ToolFileNames, CreateAndDemoMakeTheFileNamed) {
    const char* const names[] = {"Телефоны/Справочник.FDB", "x日y.FDB", "с пробелом/a b.FDB", "it's/o'k.FDB"};
    for (const char* locale : {"C", "C.UTF-8"}) {
        testsupport::TempDir dir;
        for (const char* name : names) {
            SCOPED_TRACE(std::string(locale) + " " + name);
            const fs::path file = dir.path() / name;
            fs::create_directories(file.parent_path());
            // The tool runs in dir while the name is absolute, so the name alone decides where the
            // file goes, and it must be echoed byte for byte.
            const ToolRun created = zarvikDb({"create", file.string()}, dir.path(), locale);
            EXPECT_EQ(created.exitCode, 0) << created.output;
            EXPECT_EQ(created.output, "created " + file.string() + "\n");
            EXPECT_EQ(subscribers(file), 0);

            // The demo file sits beside the first, with "demo " put in front, which adds a space
            // to every name.
            const fs::path demo = file.parent_path() / ("demo " + file.filename().string());
            const ToolRun filled = zarvikDb({"demo", demo.string(), "--count", "3"}, dir.path(), locale);
            EXPECT_EQ(filled.exitCode, 0) << filled.output;
            EXPECT_EQ(subscribers(demo), 3);
            const ToolRun printed = zarvikDb({"print", demo.string()}, dir.path(), locale);
            EXPECT_EQ(printed.exitCode, 0) << printed.output;
        }
        // Nothing under another name: "x?y.FDB" is what a character outside Windows-1251 once became.
        EXPECT_FALSE(fs::exists(dir.path() / "x?y.FDB"));
        // Five entries: the folders Телефоны, с пробелом and it's, plus x日y.FDB and demo x日y.FDB
        // at the top.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 5);
    }
}

TEST(ToolFileNames, BareNameInAFolderNamedInAnyLanguage) {
    testsupport::TempDir dir;
    for (const char* folder : {"Телефоны", "x日y"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(dir.path() / folder);
        // A bare name, with a non-ASCII current folder in the "C" locale, must land in that
        // folder.
        const ToolRun created = zarvikDb({"create", "ZARVIK.FDB"}, dir.path() / folder, "C");
        EXPECT_EQ(created.exitCode, 0) << created.output;
        EXPECT_EQ(subscribers(dir.path() / folder / "ZARVIK.FDB"), 0);
    }
}

// Backup, check and restore hand the name to the embedded engine's own service thread.
TEST(ToolFileNames, BackupCheckAndRestoreOnNamesInAnyLanguage) {
    // Each locale gets a new folder, so the same names can be used again.
    for (const char* locale : {"C", "C.UTF-8"}) {
        testsupport::TempDir dir;
        for (const char* name : {"Телефоны/Справочник.FDB", "x日y/a b.FDB"}) {
            SCOPED_TRACE(std::string(locale) + " " + name);
            const fs::path file = dir.path() / name;
            fs::create_directories(file.parent_path());
            ASSERT_EQ(zarvikDb({"demo", file.string(), "--count", "3"}, dir.path(), locale).exitCode, 0);
            // The backup folder's own name is Cyrillic too, so the backup and restore steps also
            // see a non-ASCII folder.
            const fs::path backups = file.parent_path() / "копии";
            const ToolRun backup = zarvikDb({"backup", file.string(), backups.string()}, dir.path(), locale);
            EXPECT_EQ(backup.exitCode, 0) << backup.output;
            const ToolRun check = zarvikDb({"check", file.string()}, dir.path(), locale);
            EXPECT_EQ(check.exitCode, 0) << check.output;
            fs::path copy;
            // If several .fbk files were present, the last one listed would be taken; one backup
            // is expected.
            for (const fs::directory_entry& entry : fs::directory_iterator(backups))
                if (entry.path().extension() == ".fbk")
                    copy = entry.path();
            ASSERT_FALSE(copy.empty()) << "no backup in " << backups;
            const fs::path restored = file.parent_path() / "Восстановленная.FDB";
            const ToolRun restore =
                zarvikDb({"restore", copy.string(), restored.string()}, dir.path(), locale);
            EXPECT_EQ(restore.exitCode, 0) << restore.output;
            // The three rows from --count 3 must survive both the backup and the restore.
            EXPECT_EQ(subscribers(restored), 3);
        }
    }
}

TEST(ToolFileNames, NameThatIsNotUtf8IsRefused) {
    testsupport::TempDir dir;
    // "Папка" in Windows-1251, as a locale of that character set would give it.
    const std::string file = (dir.path() / "\xCF\xE0\xEF\xEA\xE0.FDB").string();
    for (const char* command : {"create", "demo"}) {
        SCOPED_TRACE(command);
        const ToolRun run = zarvikDb({command, file}, dir.path(), "C");
        EXPECT_EQ(run.exitCode, 1);
        // Each byte that is not UTF-8 is shown as \x and two hex digits, hence the doubled
        // backslashes in the expected text.
        EXPECT_EQ(run.output,
                  "zarvik_db: The database name is not UTF-8 (a name in another character set cannot "
                  "be opened): " +
                      (dir.path() / "\\xCF\\xE0\\xEF\\xEA\\xE0.FDB").string() + "\n");
        // Refused before anything is written: the folder stays empty after both commands.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

} // namespace
