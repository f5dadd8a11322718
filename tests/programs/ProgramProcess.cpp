#include "tests/programs/ProgramProcess.h"

ProgramProcess::ProgramProcess(const QString& program, const QString& workingDir,
                               const QProcessEnvironment& env) {
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(workingDir);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, {});
    m_process.waitForStarted();
    m_pid = m_process.processId();
}

ProgramProcess::~ProgramProcess() {
    // The database client library catches SIGTERM, so only SIGKILL ends the program for sure.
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
