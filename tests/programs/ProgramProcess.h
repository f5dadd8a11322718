#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// One running program, started in its own working directory; killed on destruction.
// Its output goes to the test's own stdout and stderr, so it ends up in the test log.
class ProgramProcess {
public:
    ProgramProcess(const QString& program, const QString& workingDir, const QProcessEnvironment& env);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    qint64 pid() const { return m_pid; }
    bool isRunning();
    // Waits for the process to end; false on timeout.
    bool waitForExit(int timeoutMs = 15000);
    bool exitedNormally() const;
    int exitCode() const { return m_process.exitCode(); }
    // SIGKILL: no clean-up of any kind in the program.
    void killHard();

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

// The program's main window (by its class) once it is on screen; empty when it did not appear in time or
// the program ended first.
QString waitForMainWindow(ProgramProcess& process, const QString& windowClass, int timeoutMs = 30000);
