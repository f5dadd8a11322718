#include "tests/programs/ProgramProcess.h"

#include "tests/support/X11Desktop.h"

#include <csignal>

ProgramProcess::ProgramProcess(const QString& program, const QString& workingDir,
                               const QProcessEnvironment& env) {
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(workingDir);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // As from a terminal: a test run in the background must not pass ignored signals on.
    m_process.setChildProcessModifier([] {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
    });
    m_process.start(program, {});
    m_process.waitForStarted();
    m_pid = m_process.processId();
}

ProgramProcess::~ProgramProcess() {
    // A test that failed may have left the program anywhere: only SIGKILL ends it for sure.
    if (isRunning())
        killHard();
}

bool ProgramProcess::isRunning() {
    // Without an event loop QProcess only notices the end inside its waitFor calls.
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(0);
    return m_process.state() != QProcess::NotRunning;
}

bool ProgramProcess::waitForExit(int timeoutMs) {
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

bool ProgramProcess::exitedNormally() const {
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit;
}

void ProgramProcess::killHard() {
    m_process.kill();
    m_process.waitForFinished();
}

QString waitForMainWindow(ProgramProcess& process, const QString& windowClass, int timeoutMs) {
    QString window;
    x11::waitUntil(
        [&] {
            const QStringList own = x11::windowsOfClassAndPid(windowClass, process.pid());
            window = own.size() == 1 && x11::isViewable(own.front()) ? own.front() : QString();
            return !window.isEmpty() || !process.isRunning();
        },
        timeoutMs);
    return window;
}
