#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

// One running guard_probe: a stand-in for a program's start-up. Killed on destruction.
class ProbeProcess {
public:
    ProbeProcess(const QProcessEnvironment& env, const QStringList& args);
    // Runs the probe as another user (the test runs as root): uid and gid become runAs.
    ProbeProcess(const QProcessEnvironment& env, const QStringList& args, unsigned runAs);
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // Waits for a stdout line starting with prefix; returns the line, or an empty string on timeout
    // or when the process ended without printing it.
    QString waitForLine(const QString& prefix, int timeoutMs = 10000);
    // Waits until count lines start with prefix; false on timeout or when the process ended first.
    bool waitForLines(const QString& prefix, qsizetype count, int timeoutMs = 10000);
    // Waits for the process to end; false on timeout.
    bool waitForExit(int timeoutMs = 10000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool exitedNormally() const;
    int exitCode() const { return m_process.exitCode(); }
    void killHard();

    // Everything printed so far, after reading what is pending.
    QStringList lines();
    QString errors();

private:
    void readPending();
    qsizetype countLines(const QString& prefix) const;

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};
