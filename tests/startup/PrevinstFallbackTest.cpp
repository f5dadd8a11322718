// The guard's fallback directories, used when XDG_RUNTIME_DIR is not usable: first a folder in the home
// folder, then /tmp/Pelmor_SmallTS-<uid>. Each test has its own home folder; the one in /tmp is shared
// with any real instance of this user, so the tests step aside when one runs.
#include "ProbeChecks.h"
#include "ProbeProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Someone else's uid and gid for the folders another local user would create first.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class PrevinstFallback : public ::testing::Test {
protected:
    void SetUp() override {
        if (isLockedByAnother(m_tmpDir + u'/' + kLockName))
            GTEST_SKIP() << "an instance holds the guard in " << qPrintable(m_tmpDir);
        ASSERT_TRUE(m_home.isValid());
    }

    // No XDG_RUNTIME_DIR, the test's own home folder.
    QProcessEnvironment env() const {
        QProcessEnvironment e = probeEnvironment();
        e.insert(QStringLiteral("HOME"), m_home.path());
        return e;
    }

    std::unique_ptr<ProbeProcess> start(const QProcessEnvironment& e,
                                        const QString& windowClass = kFull) const {
        return std::make_unique<ProbeProcess>(e, QStringList{windowClass});
    }
    std::unique_ptr<ProbeProcess> start(const QString& windowClass = kFull) const {
        return start(env(), windowClass);
    }

    // A first start holds the lock in dir, a private directory of ours, and a second start reaches
    // its window there.
    static void expectGuardIn(const QString& dir, const QProcessEnvironment& e) {
        auto first = std::make_unique<ProbeProcess>(e, QStringList{kFull});
        expectRunningFirst(*first);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0) << qPrintable(dir);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_TRUE(isLockedByAnother(dir + u'/' + kLockName)) << qPrintable(dir);
        // Qt finds a runtime folder too (the guard's, where the session's is missing or unsafe): no warning.
        EXPECT_EQ(first->errors(), QString());

        auto second = std::make_unique<ProbeProcess>(e, QStringList{kFull});
        expectSilentSecondStart(*second);
        EXPECT_FALSE(first->waitForLine(QStringLiteral("restored normal")).isEmpty());
    }

    QTemporaryDir m_home;
    const QString m_homeDir =
        m_home.path() + QStringLiteral("/.Pelmor_SmallTS-") + QSysInfo::machineHostName();
    const QString m_tmpDir = QStringLiteral("/tmp/Pelmor_SmallTS-") + QString::number(::getuid());
};

TEST_F(PrevinstFallback, TheHomeFolderIsUsedWhenTheRuntimeDirIsUnusable) {
    QTemporaryDir scratch;
    const QString regularFile = scratch.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(regularFile).open(QIODevice::WriteOnly));

    struct Case {
        const char* what;
        std::optional<QString> runtimeDir;
    };
    const std::vector<Case> cases{{"unset", std::nullopt},
                                  {"empty", QString()},
                                  {"relative", QStringLiteral("run/user")},
                                  {"missing", scratch.filePath(QStringLiteral("missing"))},
                                  {"regular file", regularFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment e = env();
        if (c.runtimeDir)
            e.insert(QStringLiteral("XDG_RUNTIME_DIR"), *c.runtimeDir);
        expectGuardIn(m_homeDir, e);
    }
}

// A runtime folder someone else can write to, or move away, could hold another user's lock file: every
// start would end at it. Such a folder is passed over.
TEST_F(PrevinstFallback, RuntimeDirThatOthersCanChangeIsPassedOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    QTemporaryDir scratch;
    const auto folder = [&](const char* name, mode_t mode) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    const QString open = folder("open", 0777);
    const QString groupWritable = folder("group", 0770);
    const QString inOpenParent = folder("openparent/run", 0700);
    ::chmod(QFile::encodeName(scratch.filePath(QStringLiteral("openparent"))).constData(), 0777);
    const QString inStickyParent = folder("stickyparent/run", 0700);
    ::chmod(QFile::encodeName(scratch.filePath(QStringLiteral("stickyparent"))).constData(), 01777);
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(scratch.filePath(QStringLiteral("stickyparent/run")), link));
    const QString foreign = folder("foreign", 0700);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kOtherUser, kOtherGroup), 0);

    // Another user's lock file, held, in the open folder.
    const QByteArray planted = QFile::encodeName(open + u'/' + kLockName);
    const int plantedFd = ::open(planted.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(plantedFd, 0);
    ASSERT_EQ(::fchown(plantedFd, kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::flock(plantedFd, LOCK_EX | LOCK_NB), 0);

    for (const QString& runtimeDir : {open, groupWritable, inOpenParent, link, foreign}) {
        SCOPED_TRACE(qPrintable(runtimeDir));
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        expectGuardIn(m_homeDir, e);
    }
    // A private folder in a sticky one (as in /tmp) is safe.
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), inStickyParent);
    expectGuardIn(inStickyParent, e);
    ::close(plantedFd);
}

// The same seen by an ordinary user, who cannot even open another user's lock file in an open runtime
// folder of theirs.
TEST_F(PrevinstFallback, AnotherUsersLockFileInAnOpenRuntimeDirOfAnOrdinaryUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    constexpr uid_t kUser = 12345;
    constexpr uid_t kIntruder = 12346;
    QTemporaryDir scratch;
    ::chmod(QFile::encodeName(scratch.path()).constData(), 0755);
    const auto ownedBy = [&](const char* name, uid_t uid, mode_t mode) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QDir().mkpath(path));
        const QByteArray p = QFile::encodeName(path);
        EXPECT_EQ(::chown(p.constData(), uid, uid), 0);
        EXPECT_EQ(::chmod(p.constData(), mode), 0);
        return path;
    };
    const QString home = ownedBy("home", kUser, 0700);
    const QString runtime = ownedBy("runtime", kUser, 0777);
    const QByteArray planted = QFile::encodeName(runtime + u'/' + kLockName);
    const int fd = ::open(planted.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, kIntruder, kIntruder), 0);
    ::close(fd);

    QProcessEnvironment e = probeEnvironment();
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    ProbeProcess first(e, {kFull}, kUser);
    expectRunningFirst(first);
    EXPECT_EQ(first.errors(), QString());
    const QString guardDir = home + QStringLiteral("/.Pelmor_SmallTS-") + QSysInfo::machineHostName();
    EXPECT_TRUE(isLockedByAnother(guardDir + u'/' + kLockName));
    ProbeProcess second(e, {kFull}, kUser);
    expectSilentSecondStart(second);
    EXPECT_FALSE(first.waitForLine(QStringLiteral("restored normal")).isEmpty());
}

TEST_F(PrevinstFallback, OpenPermissionsAreClosedAgain) {
    ASSERT_TRUE(QDir().mkpath(m_homeDir));
    ASSERT_EQ(::chmod(QFile::encodeName(m_homeDir).constData(), 0777), 0);

    auto first = start();
    expectRunningFirst(*first);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_homeDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrevinstFallback, TmpIsUsedWhenTheHomeFolderCannotBeTrusted) {
    const QByteArray home = QFile::encodeName(m_home.path());
    struct Case {
        const char* what;
        std::function<bool()> spoil;
    };
    const std::vector<Case> cases{
        {"home folder writable by others", [&] { return ::chmod(home.constData(), 0777) == 0; }},
        {"a symlink in the folder's place",
         [&] { return QDir().mkpath(m_home.filePath("elsewhere")) && QFile::link("elsewhere", m_homeDir); }},
        {"a file in the folder's place", [&] { return QFile(m_homeDir).open(QIODevice::WriteOnly); }},
        {"no home folder", [&] { return QDir(m_home.path()).removeRecursively(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(m_home.path()));
        ASSERT_EQ(::chmod(home.constData(), 0700), 0);
        ASSERT_TRUE(c.spoil());
        expectGuardIn(m_tmpDir, env());
        ::chmod(home.constData(), 0700);
        QFile::remove(m_homeDir);
        QDir(m_home.filePath("elsewhere")).removeRecursively();
    }
}

// Another local user who creates the folder in /tmp first must not stop the user's programs.
TEST_F(PrevinstFallback, FoldersOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand folders to another user";
    struct GiveBack {
        QByteArray path;
        ~GiveBack() { [[maybe_unused]] const int rc = ::chown(path.constData(), ::getuid(), ::getgid()); }
    };
    const QByteArray tmp = QFile::encodeName(m_tmpDir);
    const QByteArray inHome = QFile::encodeName(m_homeDir);
    ASSERT_TRUE(QDir().mkpath(m_tmpDir));
    ASSERT_EQ(::chown(tmp.constData(), kOtherUser, kOtherGroup), 0);
    const GiveBack giveBackTmp{tmp};

    // The folder in the home folder is used; the foreign one in /tmp is left alone.
    expectGuardIn(m_homeDir, env());
    struct stat st {};
    ASSERT_EQ(::stat(tmp.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);

    // With the home folder's one foreign as well, no place is safe: every start says so and runs
    // without the guard.
    ASSERT_EQ(::chown(inHome.constData(), kOtherUser, kOtherGroup), 0);
    const GiveBack giveBackHome{inHome};
    std::vector<std::unique_ptr<ProbeProcess>> probes;
    for (const QString& windowClass : {kFull, kRayon, kFull}) {
        probes.push_back(start(windowClass));
        expectUnguardedStart(*probes.back(),
                             QStringLiteral("unguarded Не найдена папка, закрытая для других пользователей"));
    }
}

} // namespace
