/*
 * Gives the gtest checks that the offscreen guard tests use on a ProbeProcess, plus the
 * environment those probes start with. The expect helpers read the probe's stdout through
 * waitForLine and lines, so they see everything printed up to the call. isLockedByAnother checks
 * the guard's lock file from outside the probes.
 */
#include "ProbeChecks.h"

#include "ProbeProcess.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QProcessEnvironment probeEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Without XDG_RUNTIME_DIR the probe must find a runtime folder of its own; a test that wants
    // one adds it back.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

void expectRunningFirst(ProbeProcess& probe) {
    ASSERT_FALSE(probe.waitForLine(QStringLiteral("first")).isEmpty())
        << "not a first start: " << qPrintable(probe.lines().join(u'|')) << qPrintable(probe.errors());
    // The prefix "winid" with no space still matches "winid 123".
    ASSERT_FALSE(probe.waitForLine(QStringLiteral("winid")).isEmpty());
    EXPECT_TRUE(probe.isRunning());
}

void expectSilentSecondStart(ProbeProcess& probe) {
    ASSERT_TRUE(probe.waitForExit()) << "a second start kept running";
    EXPECT_TRUE(probe.exitedNormally());
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.lines(), QStringList{QStringLiteral("second")}) << qPrintable(probe.errors());
}

void expectUnguardedStart(ProbeProcess& probe, const QString& reasonStart) {
    // The reason is the text after "unguarded ", and only its start is compared.
    const QString reason = probe.waitForLine(QStringLiteral("unguarded "));
    EXPECT_TRUE(reason.startsWith(reasonStart)) << qPrintable(reason) << qPrintable(probe.errors());
    expectRunningFirst(probe);
}

bool isLockedByAnother(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A flock on a fresh open file description conflicts with any other description holding it,
    // even one in this process. LOCK_NB makes the call return at once instead of waiting. When the
    // lock is taken here, close gives it back.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}
