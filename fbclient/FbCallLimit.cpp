#include "fbclient/FbCallLimit.h"

namespace fb {

CallLimit::CallLimit(std::function<void()> abort, std::chrono::milliseconds limit)
    : m_abort(std::move(abort))
    , m_limit(limit)
    , m_watched(std::this_thread::get_id())
    , m_thread([this] { run(); }) {}

CallLimit::~CallLimit() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool CallLimit::hasEnded() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

CallLimit::Call::Call(CallLimit* limit) noexcept {
    if (!limit || std::this_thread::get_id() != limit->m_watched)
        return;
    m_limit = limit;
    std::lock_guard lock(limit->m_mutex);
    if (limit->m_depth++ == 0) {
        ++limit->m_calls;
        limit->m_since = std::chrono::steady_clock::now();
        // A watchdog timing an earlier call finds this one at that call's deadline and times it from its
        // own start; only an idle one must be woken (a wake per call would cost a context switch per row).
        if (limit->m_idle)
            limit->m_changed.notify_all();
    }
}

CallLimit::Call::~Call() {
    if (!m_limit)
        return;
    // Under the mutex: the watchdog never closes the connection after the call has come back.
    std::lock_guard lock(m_limit->m_mutex);
    --m_limit->m_depth;
}

void CallLimit::run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_depth == 0 || m_ended) {
            m_idle = true;
            m_changed.wait(lock);
            m_idle = false;
            continue;
        }
        const std::uint64_t call = m_calls;
        const auto deadline = m_since + m_limit;
        if (m_changed.wait_until(lock, deadline, [&] { return m_quit || m_depth == 0 || m_calls != call; }))
            continue;
        m_ended = true;
        m_abort(); // closes a socket: quick, and the watched call returns with the library's error
    }
}

} // namespace fb
