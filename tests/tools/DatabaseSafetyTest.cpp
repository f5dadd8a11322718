// One lock manager per file, and backups: real processes of ours (the programs' data module, zarvik_db)
// and isql-fb on one real file, each with a lock folder of its own choosing.
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbLockFolder.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tools/DatabaseBackup.h"
#include "tools/DirectorySchema.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::RawSubscriber;
using testsupport::TempDir;
using testsupport::TestDatabase;

namespace {

// One bound for every wait on a child process, so a stuck process fails the test instead of
// hanging it.
constexpr int kWaitMs = 60000;

// The test's own environment with FIREBIRD_LOCK set, so the child's engine uses this lock folder;
// two processes given different folders are how the cases below get a second lock manager.
QProcessEnvironment environmentWith(const fs::path& lockFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), QString::fromStdString(lockFolder.string()));
    return env;
}

// rc stays -1 when the tool was killed after kWaitMs or did not exit normally, a value no test
// expects.
struct ToolRun {
    int rc = -1;
    std::string out, err;
};

// Runs zarvik_db, whose path comes from the ZARVIK_DB_PATH build definition, and collects both
// output streams.
ToolRun runTool(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZARVIK_DB_PATH), args);
    ToolRun r;
    // On timeout the tool is killed and reaped, so no process outlives the test.
    if (!p.waitForFinished(kWaitMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "zarvik_db did not end";
        return r;
    }
    // exitCode() means nothing after a crash, so a crash gives -1 too.
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

ToolRun runTool(const QStringList& args, const fs::path& lockFolder) {
    return runTool(args, environmentWith(lockFolder));
}

// The programs' data module held open by another process; see DirectoryHolder.cpp.
class Holder {
public:
    // Starts the holder in the database's folder with the given lock folder and blocks until its
    // first line or kWaitMs; an empty answer means nothing came.
    Holder(const fs::path& dir, const fs::path& lockFolder) {
        m_process.setProcessEnvironment(environmentWith(lockFolder));
        m_process.setWorkingDirectory(QString::fromStdString(dir.string()));
        m_process.start(QStringLiteral(DIRECTORY_HOLDER_PATH), {});
        m_first = readLine();
    }
    ~Holder() {
        // Closing the holder's input and waiting gives it kWaitMs to end by itself before it is
        // killed; the last wait reaps it either way.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs))
            m_process.kill();
        m_process.waitForFinished();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // "READY", or "ERROR <why>" when the directory was not opened.
    const std::string& firstAnswer() const { return m_first; }
    // One request line, one reply line, so a test's commands run strictly one after another.
    std::string command(const std::string& line) {
        m_process.write((line + "\n").c_str());
        m_process.waitForBytesWritten(kWaitMs);
        return readLine();
    }
    // Re-reads until name shows up (another process's commit), at most kWaitMs.
    bool sees(const std::string& name) {
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            if (command("names").find(" " + name) != std::string::npos)
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    std::string readLine() {
        const QDeadlineTimer deadline(kWaitMs);
        // Stops early only when no data came and the holder no longer runs. The line read so far
        // is returned trimmed, possibly empty, so callers compare it instead of blocking.
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
                m_process.state() != QProcess::Running)
                break;
        }
        return m_process.readLine().trimmed().toStdString();
    }

    QProcess m_process;
    std::string m_first;
};

// isql-fb holding the file open from its first statement until finish().
class Isql {
public:
    // Attaches isql-fb to the file under the given lock folder and feeds it the first statements;
    // it stays attached while its input is open.
    Isql(const std::string& database, const fs::path& lockFolder, const std::string& sql) {
        m_process.setProcessEnvironment(environmentWith(lockFolder));
        m_process.start(QStringLiteral("isql-fb"),
                        {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("pelms"),
                         QStringLiteral("-password"), QStringLiteral("tramvino"),
                         QString::fromStdString(database)});
        // Written only from an event loop or a wait: nothing else here waits on this process.
        m_process.waitForStarted(kWaitMs);
        // Callers pass SQL ending in COMMIT, as kInsertFirst does, so the rows are visible to
        // others while isql still holds the file.
        m_process.write(sql.c_str());
        m_process.waitForBytesWritten(kWaitMs);
    }
    ~Isql() {
        // Only a test that stopped before finish() leaves isql running here.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    Isql(const Isql&) = delete;
    Isql& operator=(const Isql&) = delete;

    // Runs the last statements and ends; everything it printed.
    std::string finish(const std::string& sql) {
        // quit; and the closed input end isql; output and errors are returned together so a test
        // can search either.
        m_process.write((sql + "\nquit;\n").c_str());
        m_process.closeWriteChannel();
        m_process.waitForFinished(kWaitMs);
        return m_process.readAllStandardOutput().toStdString() +
               m_process.readAllStandardError().toStdString();
    }

private:
    QProcess m_process;
};

// Isql's constructor returns once its input is written, not once isql is attached. Tests therefore
// poll here every 20 ms until the lock folder reports a process holding the file.
bool waitUntilHeld(const std::string& file) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        if (!fb::lockfolder::processesHolding(file).empty())
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The key comes from GEN_PID, and the COMMIT makes the row visible to other attachments at once.
const char* const kInsertFirst =
    "INSERT INTO TSPR (PID, FIO) VALUES (GEN_ID(GEN_PID, 1), 'FIRST');\nCOMMIT;\n";

enum class Opener { Program, Isql, Tool };

struct LockCase {
    const char* name;
    Opener first;
    Opener second;
    bool sameFolder; // otherwise the second has a lock folder of its own
};

// Parameterised over LockCase; each case gets a fresh database and fresh lock folders.
class OneLockManager : public ::testing::TestWithParam<LockCase> {};

// Either both see each other's rows or the second is refused; no committed row is ever lost.
TEST_P(OneLockManager, SharesOrRefusesAndLosesNothing) {
    const LockCase& c = GetParam();
    TestDatabase db;
    // Both lock folders lie inside the database's temporary folder, so each case starts with empty
    // ones and they go with it.
    const fs::path folderA = db.dir() / "lock-a";
    const fs::path folderB = db.dir() / "lock-b";
    fs::create_directory(folderA);
    fs::create_directory(folderB);
    // folderA is always the first opener's; the second uses it too or folderB.
    const fs::path secondFolder = c.sameFolder ? folderA : folderB;

    std::unique_ptr<Holder> programFirst;
    std::unique_ptr<Isql> isqlFirst;
    // After this block the file is held open by the first opener and holds a committed FIRST row.
    if (c.first == Opener::Program) {
        programFirst = std::make_unique<Holder>(db.dir(), folderA);
        ASSERT_EQ(programFirst->firstAnswer(), "READY");
        ASSERT_EQ(programFirst->command("insert FIRST"), "OK");
    } else {
        isqlFirst = std::make_unique<Isql>(db.path(), folderA, kInsertFirst);
        // The wait ensures the second opener really finds the file held.
        ASSERT_TRUE(waitUntilHeld(db.path()));
    }

    bool secondWrote = false;
    if (c.second == Opener::Program) {
        Holder second(db.dir(), secondFolder);
        // With a shared lock folder the second program must open, see FIRST and add SECOND, and a
        // first program must then see SECOND.
        if (c.sameFolder) {
            ASSERT_EQ(second.firstAnswer(), "READY");
            EXPECT_TRUE(second.sees("FIRST"));
            ASSERT_EQ(second.command("insert SECOND"), "OK");
            secondWrote = true;
            // An isql first opener is asked about SECOND only in finish().
            if (programFirst) {
                EXPECT_TRUE(programFirst->sees("SECOND"));
            }
        } else {
            // rfind with position 0 checks that the answer starts with ERROR; the refusal must
            // also name FIREBIRD_LOCK.
            EXPECT_EQ(second.firstAnswer().rfind("ERROR", 0), 0u) << second.firstAnswer();
            EXPECT_NE(second.firstAnswer().find("FIREBIRD_LOCK"), std::string::npos) << second.firstAnswer();
        }
    } else {
        // The tool only reads: from the shared folder it must print FIRST, from another one it
        // must exit 1 naming FIREBIRD_LOCK.
        const ToolRun print =
            runTool({QStringLiteral("print"), QString::fromStdString(db.path())}, secondFolder);
        if (c.sameFolder) {
            EXPECT_EQ(print.rc, 0) << print.err;
            EXPECT_NE(print.out.find("FIRST"), std::string::npos) << print.out;
        } else {
            EXPECT_EQ(print.rc, 1);
            EXPECT_NE(print.err.find("FIREBIRD_LOCK"), std::string::npos) << print.err;
        }
    }

    if (isqlFirst) {
        // Runs after the second opener is done, so SEEN:SECOND shows isql saw the other process's
        // commit.
        const std::string seen = isqlFirst->finish("SELECT 'SEEN:' || FIO FROM TSPR WHERE FIO = 'SECOND';");
        if (secondWrote) {
            EXPECT_NE(seen.find("SEEN:SECOND"), std::string::npos) << seen;
        }
    }
    // Both first openers end before the final checks, so print and check open the file with nobody
    // else attached.
    programFirst.reset();
    isqlFirst.reset();

    // In every case FIRST, and SECOND when written, must be in the file afterwards, and check must
    // pass.
    const ToolRun after = runTool({QStringLiteral("print"), QString::fromStdString(db.path())}, folderA);
    ASSERT_EQ(after.rc, 0) << after.err;
    EXPECT_NE(after.out.find("FIRST"), std::string::npos) << after.out;
    if (secondWrote) {
        EXPECT_NE(after.out.find("SECOND"), std::string::npos) << after.out;
    }
    const ToolRun check = runTool({QStringLiteral("check"), QString::fromStdString(db.path())}, folderA);
    EXPECT_EQ(check.rc, 0) << check.out << check.err;
}

// The name field gives each case's test name.
INSTANTIATE_TEST_SUITE_P(
    Openers, OneLockManager,
    ::testing::Values(LockCase{"ProgramThenProgram", Opener::Program, Opener::Program, true},
                      LockCase{"ProgramThenProgramElsewhere", Opener::Program, Opener::Program, false},
                      LockCase{"IsqlThenProgram", Opener::Isql, Opener::Program, true},
                      LockCase{"IsqlThenProgramElsewhere", Opener::Isql, Opener::Program, false},
                      LockCase{"ProgramThenTool", Opener::Program, Opener::Tool, true},
                      LockCase{"ProgramThenToolElsewhere", Opener::Program, Opener::Tool, false},
                      LockCase{"IsqlThenToolElsewhere", Opener::Isql, Opener::Tool, false}),
    [](const ::testing::TestParamInfo<LockCase>& param) { return std::string(param.param.name); });

// zarvik_db lock-folder as another user, for whom the engine's default folder is closed.
class LockFolderFallback : public ::testing::Test {
protected:
    // Runs only as root, with a user nobody, and where the engine's default lock folder exists, is
    // not writable by others and is not owned by nobody; otherwise the test is skipped.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run as another user";
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "no user nobody";
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        struct stat st {};
        // The rule falls back only where the default is closed to the user.
        if (::stat(fb::lockfolder::kDefault, &st) != 0 || (st.st_mode & S_IWOTH) != 0 || st.st_uid == m_uid)
            GTEST_SKIP() << fb::lockfolder::kDefault << " is not closed to nobody here";
        // nobody must reach the tool and its folders.
        fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // nobody's home is owned by nobody with mode 0700.
        m_home = m_dir.path() / "home";
        fs::create_directory(m_home);
        ASSERT_EQ(::chown(m_home.c_str(), m_uid, m_gid), 0);
        fs::permissions(m_home, fs::perms::owner_all);
    }

    // Runs zarvik_db lock-folder as nobody. FIREBIRD_LOCK is removed so the tool picks the folder
    // itself; HOME points at the prepared home; XDG_RUNTIME_DIR is set to runtimeDir, or removed
    // when runtimeDir is empty.
    ToolRun lockFolderAs(const fs::path& runtimeDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(m_home.string()));
        if (runtimeDir.empty())
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtimeDir.string()));
        QProcess p;
        p.setProcessEnvironment(env);
        const uid_t uid = m_uid;
        const gid_t gid = m_gid;
        p.setChildProcessModifier([uid, gid] {
            // Groups must be dropped before the user: once the uid is no longer root, setgroups
            // and setgid would fail. Exit code 99 marks a failed switch.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(99);
        });
        p.start(QStringLiteral(ZARVIK_DB_PATH), {QStringLiteral("lock-folder")});
        ToolRun r;
        // rc stays -1 when the tool does not end within kWaitMs.
        if (p.waitForFinished(kWaitMs))
            r.rc = p.exitCode();
        r.out = p.readAllStandardOutput().trimmed().toStdString();
        r.err = p.readAllStandardError().toStdString();
        return r;
    }

    fs::path homeFolder() const {
        // gethostname may leave a cut name unterminated, hence the zeroed buffer and one byte kept
        // back. The result is the expected fallback, <home>/.zarvik-firebird-<host>.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return m_home / (std::string(".zarvik-firebird-") + host);
    }

    TempDir m_dir;
    fs::path m_home;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

TEST_F(LockFolderFallback, RuntimeFolderThenHomeNeverAForeignOne) {
    // A runtime folder of the user's own holds it.
    const fs::path runtime = m_dir.path() / "runtime";
    fs::create_directory(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), m_uid, m_gid), 0);
    fs::permissions(runtime, fs::perms::owner_all);
    // Step one: a runtime folder owned by nobody with mode 0700 is used, with zarvik-firebird
    // inside it.
    ToolRun r = lockFolderAs(runtime);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, (runtime / "zarvik-firebird").string());

    // Another user's folder open to everybody, first as the runtime folder, then where the lock folder
    // itself would go: the home folder is used, and nothing is put into the foreign one.
    const fs::path foreign = m_dir.path() / "foreign";
    // foreign is made by the test as root and opened to everybody (0777), so it belongs to another
    // user than nobody.
    fs::create_directory(foreign);
    fs::permissions(foreign, fs::perms::all);
    r = lockFolderAs(foreign);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, homeFolder().string());
    // Nothing may be created in the foreign folder; the home fallback the tool made must belong to
    // nobody with mode 0700.
    EXPECT_FALSE(fs::exists(foreign / "zarvik-firebird"));
    struct stat st {};
    ASSERT_EQ(::stat(homeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, m_uid);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The home folder's name taken by another user: no folder at all rather than theirs.
    fs::remove(homeFolder());
    // Re-created by root with mode 0777, the home folder's name belongs to another user. With no
    // runtime folder either, the tool must exit 1 and mention FIREBIRD_LOCK.
    fs::create_directory(homeFolder());
    fs::permissions(homeFolder(), fs::perms::all);
    r = lockFolderAs(fs::path());
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("FIREBIRD_LOCK"), std::string::npos) << r.err;
}

// Fills one row from pid. pid 7 gives phone "17" and friends 1 (odd pid), plus a cp1251 name and
// notes ending in the pid.
RawSubscriber subscriber(int pid, const std::string& name, std::optional<std::string> photo = std::nullopt) {
    RawSubscriber s;
    s.pid = pid;
    s.name = testsupport::cp1251(name);
    s.phone = "1" + std::to_string(pid);
    s.notes = testsupport::cp1251("заметка ") + std::to_string(pid);
    s.friends = pid % 2;
    s.photo = std::move(photo);
    return s;
}

std::vector<RawSubscriber> someSubscribers(int count) {
    // Every third pid gets a photo of 20000 + pid bytes, each char(pid); pid 3 gets 20003 bytes of
    // value 3. For 600 rows that is 200 photos of differing size and content.
    std::vector<RawSubscriber> rows;
    for (int pid = 1; pid <= count; ++pid)
        rows.push_back(subscriber(
            pid, "Иванов " + std::to_string(pid),
            pid % 3 == 0 ? std::optional<std::string>(std::string(20000 + pid, char(pid))) : std::nullopt));
    return rows;
}

tools::SubscriberDigests digestsOf(const std::string& file) {
    fb::Attachment att = tools::DirectoryDatabase::attach(file);
    // A concurrency transaction reads one snapshot, so all digests come from the same moment.
    fb::Transaction tr(att, {"read", "concurrency", "nowait"});
    return tools::readSubscriberDigests(att, tr);
}

// Only .fbk files count, sorted so the result does not depend on directory order.
std::vector<fs::path> backupsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".fbk")
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The backup of a file a program keeps posting to: every row untouched meanwhile comes back the same.
TEST(Backup, WhileAProgramPostsThenRestoreMatches) {
    TestDatabase db;
    db.insert(someSubscribers(600));
    const tools::SubscriberDigests before = digestsOf(db.path());
    const fs::path lockFolder = fb::lockfolder::current();
    const fs::path dir = db.dir() / "backups";

    // The program holds the file under the current lock folder while the backup runs.
    Holder program(db.dir(), lockFolder);
    ASSERT_EQ(program.firstAnswer(), "READY");
    QProcess backup;
    backup.start(QStringLiteral(ZARVIK_DB_PATH), {QStringLiteral("backup"), QString::fromStdString(db.path()),
                                                  QString::fromStdString(dir.string())});
    int posted = 0;
    // Inserts go on until the backup process has ended, at least once even if it ends at once;
    // each round gives it 5 ms.
    while (backup.state() != QProcess::NotRunning || posted == 0) {
        ASSERT_EQ(program.command("insert POSTED" + std::to_string(posted)), "OK");
        ++posted;
        backup.waitForFinished(5);
    }
    ASSERT_EQ(backup.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(backup.exitCode(), 0) << backup.readAllStandardError().toStdString();
    EXPECT_NE(backup.readAllStandardOutput().toStdString().find("проверена"), std::string::npos);
    // Exactly one backup file must have been made, and the output must carry the tool's message
    // for a verified backup.
    const auto files = backupsIn(dir);
    ASSERT_EQ(files.size(), 1u);

    const fs::path restored = db.dir() / "RESTORED.FDB";
    const ToolRun restore = runTool({QStringLiteral("restore"), QString::fromStdString(files[0].string()),
                                     QString::fromStdString(restored.string())},
                                    lockFolder);
    ASSERT_EQ(restore.rc, 0) << restore.err;
    const tools::SubscriberDigests copy = digestsOf(restored.string());
    // Every row present before must come back with the same digest. Rows posted meanwhile may or
    // may not be in the copy, so its size lies between before and before + posted.
    for (const auto& [pid, digest] : before) {
        ASSERT_TRUE(copy.count(pid)) << pid;
        EXPECT_EQ(copy.at(pid), digest) << pid;
    }
    EXPECT_GE(copy.size(), before.size());
    EXPECT_LE(copy.size(), before.size() + posted);
}

// --keep counts and deletes only our own backups of this database, oldest first.
TEST(Backup, KeepDeletesOnlyTheOldestOfOurs) {
    TestDatabase db;
    db.insert(someSubscribers(5));
    const fs::path dir = db.dir() / "backups";
    fs::create_directory(dir);
    // Names in the tool's dated form; the unrelated ones differ in prefix, extension or a
    // one-digit month and must survive.
    const std::vector<std::string> older = {"ZARVIK-2020-01-01_000000.fbk", "ZARVIK-2020-01-02_000000.fbk",
                                            "ZARVIK-2021-06-30_235959.fbk"};
    const std::vector<std::string> unrelated = {"ZARVIK-notes.fbk", "OTHER-2019-01-01_000000.fbk",
                                                "ZARVIK-2019-01-01_000000.fbk.txt",
                                                "ZARVIK-2019-1-01_000000.fbk"};
    for (const auto& name : older)
        std::ofstream(dir / name) << "old";
    for (const auto& name : unrelated)
        std::ofstream(dir / name) << "not ours";

    const ToolRun r =
        runTool({QStringLiteral("backup"), QString::fromStdString(db.path()),
                 QString::fromStdString(dir.string()), QStringLiteral("--keep"), QStringLiteral("2")},
                fb::lockfolder::current());
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto ours = tools::listBackups(dir, db.path());
    ASSERT_EQ(ours.size(), 2u);
    // Three old backups plus the new one make four. --keep 2 removes the two oldest, leaving the
    // 2021 one first and the new one second, listBackups ordering oldest first.
    EXPECT_EQ(ours[0].filename(), older.back());
    EXPECT_NE(ours[1].filename(), older.back()); // the new one
    for (const auto& name : unrelated)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    for (std::size_t i = 0; i + 1 < older.size(); ++i)
        EXPECT_FALSE(fs::exists(dir / older[i])) << older[i];

    // A day's backup is there: a daily run makes none.
    const ToolRun daily = runTool({QStringLiteral("backup"), QString::fromStdString(db.path()),
                                   QString::fromStdString(dir.string()), QStringLiteral("--if-older-than"),
                                   QStringLiteral("20")},
                                  fb::lockfolder::current());
    EXPECT_EQ(daily.rc, 0) << daily.err;
    EXPECT_EQ(tools::listBackups(dir, db.path()).size(), 2u);
}

TEST(Restore, RefusesOverwriteAndADatabaseInUse) {
    TestDatabase db;
    db.insert(someSubscribers(30));
    const fs::path lockFolder = fb::lockfolder::current();
    const fs::path dir = db.dir() / "backups";
    ASSERT_EQ(runTool({QStringLiteral("backup"), QString::fromStdString(db.path()),
                       QString::fromStdString(dir.string())},
                      lockFolder)
                  .rc,
              0);
    const QString backup = QString::fromStdString(backupsIn(dir).at(0).string());
    // Deleting all but 10 rows makes a restore visible in the row count: 10 before, 30 after.
    db.execute("DELETE FROM TSPR WHERE PID > 10");
    const QString target = QString::fromStdString(db.path());

    // Without --replace an existing target is refused, and the message names the option.
    ToolRun r = runTool({QStringLiteral("restore"), backup, target}, lockFolder);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
    {
        // With --replace but a program holding the file, the restore is refused as well; the count
        // still at 10 shows the file untouched.
        Holder program(db.dir(), lockFolder);
        ASSERT_EQ(program.firstAnswer(), "READY");
        r = runTool({QStringLiteral("restore"), backup, target, QStringLiteral("--replace")}, lockFolder);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("открыта процессом"), std::string::npos) << r.err;
    }
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 10);

    r = runTool({QStringLiteral("restore"), backup, target, QStringLiteral("--replace")}, lockFolder);
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 30);
    // After a successful restore, no file with .restoring in its name may remain beside the
    // database.
    for (const auto& e : fs::directory_iterator(db.dir()))
        EXPECT_EQ(e.path().filename().string().find(".restoring"), std::string::npos);
}

TEST(Check, SoundFileAndDamagedCopy) {
    TestDatabase db;
    // 200 rows, so the file has data pages for the damage below to hit.
    db.insert(someSubscribers(200));
    const fs::path lockFolder = fb::lockfolder::current();
    ToolRun r = runTool({QStringLiteral("check"), QString::fromStdString(db.path())}, lockFolder);
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("цела"), std::string::npos) << r.out;

    // Data pages (type 5) overwritten in the middle.
    const fs::path damaged = db.dir() / "DAMAGED.FDB";
    fs::copy_file(db.path(), damaged);
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // The test takes 8192 bytes as the page size and a page's first byte as its type. Up to
        // three pages of type 5 get 400 bytes of 0xFF from offset 100.
        const std::size_t pageSize = 8192;
        const std::size_t pages = fs::file_size(damaged) / pageSize;
        int hit = 0;
        for (std::size_t page = 0; page < pages && hit < 3; ++page) {
            f.seekg(static_cast<std::streamoff>(page * pageSize));
            const int type = f.get();
            if (type != 5)
                continue;
            f.seekp(static_cast<std::streamoff>(page * pageSize + 100));
            const std::string garbage(400, '\xff');
            f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
            ++hit;
        }
        // Without a hit the copy would be undamaged and the check below would prove nothing.
        ASSERT_GT(hit, 0);
    }
    r = runTool({QStringLiteral("check"), QString::fromStdString(damaged.string())}, lockFolder);
    EXPECT_EQ(r.rc, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("повреждена"), std::string::npos) << r.out << r.err;

    // A file the check cannot open is an error of the check, never reported as damage.
    const fs::path unreadable = db.dir() / "UNREADABLE.FDB";
    fs::copy_file(db.path(), unreadable);
    // With no permissions the check must fail with the system's permission error and without the
    // damage message.
    fs::permissions(unreadable, fs::perms::none);
    r = runTool({QStringLiteral("check"), QString::fromStdString(unreadable.string())}, lockFolder);
    EXPECT_EQ(r.rc, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("повреждена"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("permission"), std::string::npos) << r.out << r.err;
}

// A server's directory, backed up through the server on its machine, as its administrator.
TEST(Backup, ThroughTheServer) {
    testsupport::FirebirdServer server;
    const std::string database = server.address() + ":" + (server.dataDir() / "ZARVIK.FDB").string();
    const QString adminFile = QString::fromStdString(server.adminPasswordFile().string());
    const fs::path lockFolder = fb::lockfolder::current();
    // Creating through the server uses the administrator's password, given as a file.
    ToolRun r = runTool({QStringLiteral("create"), QString::fromStdString(database),
                         QStringLiteral("--admin-password-file"), adminFile},
                        lockFolder);
    ASSERT_EQ(r.rc, 0) << r.err;
    {
        // Rows are added as SYSDBA over the server, each with a blob of 5000 + pid bytes.
        fb::Attachment att(
            fb::ClientLibrary::load(tools::DirectoryDatabase::kClientLibrary), database,
            {{"user_name", "SYSDBA"}, {"password", testsupport::FirebirdServer::kAdminPassword}}, 1);
        fb::Transaction tr(att, {"write", "concurrency", "nowait"});
        fb::Statement insert(att, tr, "INSERT INTO TSPR (PID, FIO, FOTO) VALUES (?, ?, ?)");
        for (int pid = 1; pid <= 50; ++pid) {
            insert.setInt(0, pid);
            insert.setText(1, "NAME" + std::to_string(pid));
            insert.setBlob(2, fb::writeBlob(att, tr, std::string(5000 + pid, static_cast<char>(pid))));
            insert.execute(tr);
        }
        tr.commit();
        att.detach();
    }

    TempDir dir;
    r = runTool({QStringLiteral("backup"), QString::fromStdString(database),
                 QString::fromStdString(dir.path().string()), QStringLiteral("--admin-password-file"),
                 adminFile},
                lockFolder);
    ASSERT_EQ(r.rc, 0) << r.err;
    // The output must mention the 50 rows inserted above as "50 ".
    EXPECT_NE(r.out.find("50 "), std::string::npos) << r.out;
    ASSERT_EQ(tools::listBackups(dir.path(), "ZARVIK.FDB").size(), 1u);

    // Without DIR the tool cannot know where the server may write.
    r = runTool({QStringLiteral("backup"), QString::fromStdString(database)}, lockFolder);
    // Exit code 2 here, unlike the 1 of the refusals above.
    EXPECT_EQ(r.rc, 2);
}

} // namespace
