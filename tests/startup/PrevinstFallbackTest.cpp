// The per-user fallback directory in /tmp, used when XDG_RUNTIME_DIR is not usable. It is shared with
// any real instance of this user, so the tests step aside when one runs.
#include "ProbeChecks.h"
#include "ProbeProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class PrevinstFallback : public ::testing::Test {
protected:
    void SetUp() override {
        if (isLockedByAnother(m_dir + u'/' + kLockName))
            GTEST_SKIP() << "an instance holds the guard in " << qPrintable(m_dir);
    }

    static std::unique_ptr<ProbeProcess> start(const QProcessEnvironment& env,
                                               const QString& windowClass = kFull) {
        return std::make_unique<ProbeProcess>(env, QStringList{windowClass});
    }

    const QString m_dir = QStringLiteral("/tmp/Pelmor_SmallTS-") + QString::number(::getuid());
};

TEST_F(PrevinstFallback, UsedWhenTheRuntimeDirIsUnusable) {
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
        QProcessEnvironment env = probeEnvironment();
        if (c.runtimeDir)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), *c.runtimeDir);

        auto first = start(env);
        expectRunningFirst(*first);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(m_dir).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_TRUE(isLockedByAnother(m_dir + u'/' + kLockName));

        auto second = start(env);
        expectSilentSecondStart(*second);
        EXPECT_FALSE(first->waitForLine(QStringLiteral("restored normal")).isEmpty());
    }
}

TEST_F(PrevinstFallback, OpenPermissionsAreClosedAgain) {
    ASSERT_TRUE(QDir().mkpath(m_dir));
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir).constData(), 0777), 0);

    auto first = start(probeEnvironment());
    expectRunningFirst(*first);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrevinstFallback, DirectoryOfAnotherUserEndsEveryStart) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory to another user";
    ASSERT_TRUE(QDir().mkpath(m_dir));
    const QByteArray path = QFile::encodeName(m_dir);
    ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
    struct GiveBack {
        QByteArray path;
        ~GiveBack() { [[maybe_unused]] const int rc = ::chown(path.constData(), ::getuid(), ::getgid()); }
    } giveBack{path};

    for (const QString& windowClass : {kFull, kRayon}) {
        auto probe = start(probeEnvironment(), windowClass);
        expectSilentSecondStart(*probe);
    }
}

} // namespace
