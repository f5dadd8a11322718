// Drives real guard_probe processes; each test gets its own runtime directory so it never meets the
// user's real session.
#include "ProbeChecks.h"
#include "ProbeProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A private XDG_RUNTIME_DIR; a long one is too long for a socket address with the socket's name in it.
class RuntimeDir {
public:
    // Creates a fresh directory under the temp path from the pvi-XXXXXX template; with longPath it
    // adds a nested folder so the runtime path plus socket name no longer fits a socket address.
    explicit RuntimeDir(bool longPath = false)
        : m_dir(QDir::tempPath() + QStringLiteral("/pvi-XXXXXX")) {
        m_path = m_dir.path();
        if (longPath) {
            // 120 'r' characters push the encoded socket file path past 107 bytes for either
            // window class, which the length check in
            // SecondStartRestoresTheRunningWindowOfItsClass asserts case by case.
            m_path += u'/' + QString(120, u'r');
            QDir().mkpath(m_path);
        }
    }
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + u'/' + name; }
    QString socketFile(const QString& windowClass) const {
        // Each window class gets its own socket, named "Pelmor_SmallTS." followed by the class.
        return file(QStringLiteral("Pelmor_SmallTS.") + windowClass);
    }
    // Pointing XDG_RUNTIME_DIR here makes every probe started through this object share one lock
    // file and one set of sockets, and none of the user's real ones.
    QProcessEnvironment env() const {
        QProcessEnvironment e = probeEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), path());
        return e;
    }
    // The window class is always the first argument; the show-as flag follows only when given, so
    // an empty showAs starts with the default state.
    std::unique_ptr<ProbeProcess> start(const QString& windowClass, const QString& showAs = {}) const {
        QStringList args{windowClass};
        if (!showAs.isEmpty())
            args << showAs;
        return std::make_unique<ProbeProcess>(env(), args);
    }

private:
    // Owns the directory and removes it when the object goes away, so every case starts with
    // nothing left over.
    QTemporaryDir m_dir;
    QString m_path;
};

TEST(Previnst, SecondStartRestoresTheRunningWindowOfItsClass) {
    struct Case {
        QString windowClass;
        QString showAs;
        bool longDir;
    };
    const std::vector<Case> cases{{kFull, QStringLiteral("--minimized"), false},
                                  {kRayon, QStringLiteral("--maximized"), false},
                                  {kFull, QString(), false},
                                  {kFull, QStringLiteral("--minimized"), true},
                                  {kRayon, QString(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.windowClass + u' ' + c.showAs + (c.longDir ? " long dir" : "")));
        RuntimeDir dir(c.longDir);
        // Proves each case really is short or long as labelled: only the long-dir cases exceed 107
        // bytes.
        ASSERT_EQ(QFile::encodeName(dir.socketFile(c.windowClass)).size() > 107, c.longDir);
        auto first = dir.start(c.windowClass, c.showAs);
        expectRunningFirst(*first);

        // Each further start brings the same window back; the server keeps answering.
        for (int round = 0; round < 2; ++round) {
            auto second = dir.start(c.windowClass);
            expectSilentSecondStart(*second);
            // The count is cumulative: round 0 waits for the first "restored normal", round 1 for
            // a second one, so each later start adds one restore whatever show-as flag the first
            // used.
            EXPECT_TRUE(first->waitForLines(QStringLiteral("restored normal"), round + 1))
                << qPrintable(first->lines().join(u'|'));
        }
        EXPECT_TRUE(first->isRunning());
    }
}

TEST(Previnst, SecondStartOfTheOtherProgramEndsSilently) {
    RuntimeDir dir;
    auto full = dir.start(kFull, QStringLiteral("--minimized"));
    expectRunningFirst(*full);

    auto rayon = dir.start(kRayon);
    expectSilentSecondStart(*rayon);
    // The refused rayon start must not leave a socket of its own behind.
    EXPECT_FALSE(QFileInfo::exists(dir.socketFile(kRayon)));

    // The restore reply is awaited by a second start, so anything done to the first is done by now.
    QThread::msleep(200);
    const QStringList firstLines = full->lines();
    // value(1) leaves the second line's text free but fixes the count: with one line the lists
    // differ by an empty string, and any extra line such as a restore also fails.
    EXPECT_EQ(firstLines, (QStringList{QStringLiteral("first"), firstLines.value(1)}));
    EXPECT_TRUE(full->isRunning());
}

TEST(Previnst, OfSimultaneousStartsExactlyOneKeepsRunning) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        RuntimeDir dir;
        std::vector<std::unique_ptr<ProbeProcess>> probes;
        // i % 2 alternates the classes full, rayon, full, so the race mixes both programs on one
        // lock.
        for (int i = 0; i < 3; ++i)
            probes.push_back(dir.start(i % 2 ? kRayon : kFull));

        int firstStarts = 0;
        for (auto& probe : probes) {
            // Any probe that never prints "first" is held to be a second start and must end
            // silently.
            if (probe->waitForLines(QStringLiteral("first"), 1)) {
                ++firstStarts;
                EXPECT_TRUE(probe->isRunning());
            } else {
                expectSilentSecondStart(*probe);
            }
        }
        EXPECT_EQ(firstStarts, 1);
    }
}

TEST(Previnst, KilledInstanceDoesNotBlockTheNextStart) {
    for (const bool longDir : {false, true}) {
        SCOPED_TRACE(longDir ? "long dir" : "short dir");
        RuntimeDir dir(longDir);
        auto killed = dir.start(kFull);
        expectRunningFirst(*killed);
        killed->killHard();
        // What a kill -9 leaves behind: the lock file and a dead socket.
        ASSERT_TRUE(QFileInfo::exists(dir.socketFile(kFull)));
        ASSERT_TRUE(QFileInfo::exists(dir.file(kLockName)));

        // Starting with --minimized shows the new first instance then still reports a restore when
        // the later second start reaches it.
        auto next = dir.start(kFull, QStringLiteral("--minimized"));
        expectRunningFirst(*next);
        auto second = dir.start(kFull);
        expectSilentSecondStart(*second);
        EXPECT_FALSE(next->waitForLine(QStringLiteral("restored normal"), 3000).isEmpty());
    }
}

// The user's own doing in the user's own folder; still no start ends without a word.
TEST(Previnst, ObjectOfAnotherKindUnderTheGuardNameLeavesEveryStartUnguarded) {
    struct Case {
        const char* kind;
        // A plain function pointer is enough because none of the lambdas capture anything.
        bool (*make)(const QString& path);
    };
    const std::vector<Case> cases{
        {"directory", [](const QString& p) { return QDir().mkdir(p); }},
        {"fifo", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"symlink",
         [](const QString& p) { return QFile::link(QFileInfo(p).path() + QStringLiteral("/elsewhere"), p); }},
        {"socket",
         [](const QString& p) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(p);
             // The path and its terminating NUL must fit sun_path; a longer name returns false and
             // so fails the ASSERT instead of binding a truncated path.
             if (name.size() >= static_cast<qsizetype>(sizeof(addr.sun_path)))
                 return false;
             qstrcpy(addr.sun_path, name.constData());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             // bind leaves a socket file on disk; after close nothing listens on it.
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
             ::close(fd);
             return bound;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RuntimeDir dir;
        ASSERT_TRUE(c.make(dir.file(kLockName)));
        std::vector<std::unique_ptr<ProbeProcess>> probes;
        // Repeating kFull shows that an earlier unguarded start leaves nothing that would turn the
        // next start into a second one.
        for (const QString& windowClass : {kFull, kRayon, kFull}) {
            probes.push_back(dir.start(windowClass));
            expectUnguardedStart(*probes.back(),
                                 QStringLiteral("unguarded Файл защиты от повторного запуска ") +
                                     dir.file(kLockName) + QStringLiteral(" не является"));
        }
        EXPECT_FALSE(QFileInfo::exists(dir.socketFile(kFull)));
        EXPECT_FALSE(QFileInfo::exists(dir.socketFile(kRayon)));
        // The symlink's target never appears, so the guard did not create a file through the link.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir.file(kLockName)).path() + QStringLiteral("/elsewhere")));
    }
}

} // namespace
