/*
 * Runs the guard_probe binary under QProcess without an event loop and turns its stdout into whole
 * lines. Every waiting call pulls pending bytes through readPending, which splits them on newlines
 * into m_lines and keeps the unfinished tail in m_partial. waitForLines polls in slices until
 * enough lines with a prefix have arrived, the process ends or the deadline passes. The destructor
 * kills a probe that still runs, so a failing test leaves none behind.
 */
#include "ProbeProcess.h"

#include <QDeadlineTimer>

#include <algorithm>

#include <grp.h>
#include <unistd.h>

ProbeProcess::ProbeProcess(const QProcessEnvironment& env, const QStringList& args) {
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral(GUARD_PROBE_PATH), args);
    // The constructor blocks until the process has started, so isRunning is already true when it
    // returns.
    m_process.waitForStarted();
}

ProbeProcess::ProbeProcess(const QProcessEnvironment& env, const QStringList& args, unsigned runAs) {
    m_process.setProcessEnvironment(env);
    // The modifier runs in the child between fork and exec. Supplementary groups go first, then
    // the gid, and only then the uid, because a process that has given up root can no longer
    // change its groups. Any failure ends the child with 125 before the probe runs.
    m_process.setChildProcessModifier([runAs] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(runAs) != 0 || ::setuid(runAs) != 0)
            ::_exit(125);
    });
    m_process.start(QStringLiteral(GUARD_PROBE_PATH), args);
    m_process.waitForStarted();
}

ProbeProcess::~ProbeProcess() {
    if (isRunning())
        killHard();
}

QString ProbeProcess::waitForLine(const QString& prefix, int timeoutMs) {
    // The line returned is the first one with the prefix, which may have come before this call.
    if (!waitForLines(prefix, 1, timeoutMs))
        return {};
    for (const QString& line : std::as_const(m_lines)) {
        if (line.startsWith(prefix))
            return line;
    }
    return {};
}

bool ProbeProcess::waitForLines(const QString& prefix, qsizetype count, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readPending();
        if (countLines(prefix) >= count)
            return true;
        if (!isRunning() || deadline.hasExpired())
            return false;
        // Each wait lasts at most 100 ms, so the end of the process and the deadline are checked
        // again at least that often.
        m_process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 100)));
    }
}

bool ProbeProcess::waitForExit(int timeoutMs) {
    // The short-circuit skips waiting on a process that has already ended. readPending still
    // collects what it printed last.
    const bool ended = !isRunning() || m_process.waitForFinished(timeoutMs);
    readPending();
    return ended;
}

bool ProbeProcess::exitedNormally() const {
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit;
}

void ProbeProcess::killHard() {
    m_process.kill(); // SIGKILL: no clean-up of any kind in the probe
    m_process.waitForFinished();
}

QStringList ProbeProcess::lines() {
    readPending();
    return m_lines;
}

// readAllStandardError consumes the buffer, so a later call returns only newer text.
QString ProbeProcess::errors() {
    return QString::fromLocal8Bit(m_process.readAllStandardError());
}

void ProbeProcess::readPending() {
    // Without an event loop QProcess only fetches from the pipe inside its waitFor calls.
    while (isRunning() && m_process.waitForReadyRead(0)) {
    }
    // The tail without a newline stays for the next call. For example, "fir" then "st\nwinid 5"
    // gives the line "first" and leaves "winid 5" in m_partial.
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

qsizetype ProbeProcess::countLines(const QString& prefix) const {
    return std::count_if(m_lines.cbegin(), m_lines.cend(),
                         [&prefix](const QString& line) { return line.startsWith(prefix); });
}
