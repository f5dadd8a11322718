#pragma once

#include <csignal>

// SIGTERM, SIGINT and SIGHUP, taken for the event loop: they are blocked in every thread and read from
// a signalfd, whose descriptor the loop watches (a QSocketNotifier on fd()), so the program ends from
// the loop as a close of its main window does. No handler runs, so no thread is interrupted in a system
// call: the embedded engine loops for ever on an EINTR left in errno. A signal the process was started
// with ignored (nohup, a background job) stays ignored.
//
// Must be created before any other thread exists: threads take the blocked set from their creator.
// One instance at a time; the previous signal mask is put back on destruction.
class TerminationSignals {
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // A signal is waiting to be taken or has been taken (also one that arrived before the loop ran).
    bool requested() const;
    // Readable while a signal waits.
    int fd() const { return m_fd; }
    // Takes the waiting signal: its number, 0 when none waits.
    int take();

private:
    sigset_t m_signals;
    sigset_t m_previousMask;
    int m_fd = -1;
    bool m_taken = false;
};
