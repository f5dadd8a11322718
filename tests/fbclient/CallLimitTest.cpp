// The bound on a thread's calls over a server connection, on its own: the closing is what a real
// connection gets (fb::Attachment::abort); here it ends the "call" the way a closed socket ends a read.
#include "fbclient/FbCallLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A connection whose calls wait for a server that never answers, until the client closes its side.
class SilentConnection {
public:
    void close() {
        std::lock_guard lock(m_mutex);
        ++m_closings;
        m_changed.notify_all();
    }
    // Returns once the connection was closed.
    void waitForReply() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_closings > 0; });
    }
    int closings() {
        std::lock_guard lock(m_mutex);
        return m_closings;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_closings = 0;
};

TEST(CallLimit, OnlyACallOnTheWatchedThreadThatOutlastsTheLimitClosesTheConnectionOnce) {
    SilentConnection connection;
    fb::CallLimit limit([&] { connection.close(); }, 1s);

    // Many short calls, together far longer than the limit.
    for (int i = 0; i < 60; ++i) {
        const fb::CallLimit::Call call(&limit);
        const fb::CallLimit::Call ending(&limit); // a handle's ending inside a call
        std::this_thread::sleep_for(10ms);
    }
    // A long call on another thread (the reader's) is not bounded.
    std::thread([&] {
        const fb::CallLimit::Call call(&limit);
        std::this_thread::sleep_for(1200ms);
    }).join();
    EXPECT_EQ(connection.closings(), 0);
    EXPECT_FALSE(limit.hasEnded());

    {
        const fb::CallLimit::Call call(&limit);
        connection.waitForReply(); // returns only because the limit closed the connection
    }
    EXPECT_TRUE(limit.hasEnded());
    // Later calls fail by themselves on the closed connection: it is closed once.
    {
        const fb::CallLimit::Call call(&limit);
        std::this_thread::sleep_for(1200ms);
    }
    EXPECT_EQ(connection.closings(), 1);
}

} // namespace
