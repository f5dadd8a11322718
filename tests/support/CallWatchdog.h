#pragma once

#include "fbclient/FbAttachment.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// For a call that must fail at once rather than wait (a lock conflict under nowait): should it wait
// anyway, the attachment's running call is cancelled after a generous limit, so the test fails on the
// error it gets ("operation was cancelled") instead of hanging. The limit only guards; the verdict is
// the error.
class CallWatchdog {
public:
    explicit CallWatchdog(fb::Attachment& attachment, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_attachment(attachment)
        , m_thread([this, limit] { watch(limit); }) {}
    ~CallWatchdog() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
        if (m_cancelled)
            m_attachment.clearCancelRequest();
    }
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;

private:
    void watch(std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, limit, [this] { return m_done; }))
            return;
        // The engine refuses a cancel while no call runs: ask until one is there or the test goes on.
        while (!m_cancelled &&
               !m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; }))
            m_cancelled = m_attachment.cancelRunningCall();
    }

    fb::Attachment& m_attachment;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_cancelled = false;
    std::thread m_thread; // last: starts once the members above exist
};
