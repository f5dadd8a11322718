#pragma once

#include <csignal>
#include <stdexcept>

namespace tools {

// A writing command and SIGINT (Ctrl+C), SIGTERM or SIGHUP: the first signal is noted and the command
// stops at its next step, leaving a whole database behind; a second one has its usual effect at once.
// The signals are blocked and looked for between the steps, so none interrupts the engine in a system
// call. Must be created before the engine starts its threads (they take the blocked set from the main
// thread). One instance at a time; the previous signal mask is put back on destruction.
class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The signal that arrived, 0 while none has.
    static int signal();
    static bool requested() { return signal() != 0; }
};

// A command stopped by an interruption; what() says what was left behind.
class Interrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tools
