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

#include <functional>
#include <memory>
#include <optional>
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

    // A missing directory is left out: QApplication creates $XDG_RUNTIME_DIR before the guard runs.
    struct Case {
        const char* what;
        std::optional<QString> runtimeDir;
    };
    const std::vector<Case> cases{{"unset", std::nullopt},
                                  {"empty", QString()},
                                  {"relative", QStringLiteral("run/user")},
                                  {"regular file", regularFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment e = env();
        if (c.runtimeDir)
            e.insert(QStringLiteral("XDG_RUNTIME_DIR"), *c.runtimeDir);
        expectGuardIn(m_homeDir, e);
    }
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

    // With the home folder's one foreign as well, no place is safe: every start ends silently.
    ASSERT_EQ(::chown(inHome.constData(), kOtherUser, kOtherGroup), 0);
    const GiveBack giveBackHome{inHome};
    for (const QString& windowClass : {kFull, kRayon}) {
        auto probe = start(windowClass);
        expectSilentSecondStart(*probe);
    }
}

} // namespace
