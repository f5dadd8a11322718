#pragma once
// A bound on the calls one thread makes over a connection to a server. A server that stopped answering
// (a frozen process, a cable pulled without a reset) leaves a call waiting for a reply that never comes,
// and the client library holds the connection while it waits. A call on the watched thread that has not
// come back after the limit closes the client's side of the connection: the call fails at once with the
// client library's own error, and so does every later call on the connection. Nothing committed is lost;
// the server rolls back what was still open.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace fb {

class CallLimit {
public:
    // abort closes the connection's client side; the thread that constructs the limit is the watched one.
    CallLimit(std::function<void()> abort, std::chrono::milliseconds limit);
    ~CallLimit();
    CallLimit(const CallLimit&) = delete;
    CallLimit& operator=(const CallLimit&) = delete;

    // Whether the limit ran out and the connection was closed.
    bool hasEnded() const;

    // Marks one call on the connection; calls on other threads than the watched one are not bounded.
    class Call {
    public:
        explicit Call(CallLimit* limit) noexcept;
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        CallLimit* m_limit = nullptr; // null: not watched
    };

private:
    void run();

    const std::function<void()> m_abort;
    const std::chrono::milliseconds m_limit;
    const std::thread::id m_watched;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_depth = 0;           // calls in progress on the watched thread (ending a handle may nest)
    std::uint64_t m_calls = 0; // calls begun so far: the watchdog tells one long call from many short ones
    std::chrono::steady_clock::time_point m_since;
    bool m_idle = false; // the watchdog waits for a call to begin
    bool m_ended = false;
    bool m_quit = false;
    std::thread m_thread; // last: started once the rest is set
};

} // namespace fb
