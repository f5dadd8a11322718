// The reading thread on its own, over a row source whose speed and failures the test decides: every row
// arrives once and in order whatever the window's thread does meanwhile, and a long call is cut short.
#include "dataset/RowReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 200000;

// Rows are addresses in one array, so their order is their index.
const std::vector<char>& rowSpace() {
    static const std::vector<char> space(kRows);
    return space;
}
const char* rowAt(int i) {
    return rowSpace().data() + i;
}
int indexOf(const char* row) {
    return static_cast<int>(row - rowSpace().data());
}

// A source that can hold one call until it is released, like a fetch that scans far.
class Source {
public:
    explicit Source(int rows, int holdAt = -1, int failAt = -1)
        : m_rows(rows)
        , m_holdAt(holdAt)
        , m_failAt(failAt) {}

    RowReader::ReadRow readRow() {
        return [this]() -> const char* {
            const int i = m_next++;
            if (i == m_failAt)
                throw std::runtime_error("read failed");
            if (i == m_holdAt) {
                std::unique_lock lock(m_mutex);
                m_held = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                throw std::runtime_error("cancelled");
            }
            return i < m_rows ? rowAt(i) : nullptr;
        };
    }
    void waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    bool release() {
        std::lock_guard lock(m_mutex);
        if (!m_held)
            return false; // nothing to cut short
        m_released = true;
        m_changed.notify_all();
        return true;
    }

private:
    const int m_rows, m_holdAt, m_failAt;
    std::atomic<int> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false, m_released = false;
};

// Takes until the end, as the window's thread does; returns the row indexes and the error.
std::vector<int> takeAll(RowReader& reader, std::exception_ptr* error = nullptr) {
    std::vector<int> rows;
    for (;;) {
        RowReader::Rows taken = reader.take();
        for (const char* r : taken.rows)
            rows.push_back(indexOf(r));
        if (taken.end) {
            if (error)
                *error = taken.error;
            return rows;
        }
        reader.waitForRows(1, Clock::now() + std::chrono::milliseconds(50));
    }
}

std::vector<int> zeroTo(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = i;
    return v;
}

} // namespace

TEST(RowReader, EveryRowArrivesOnceAndInOrderWhateverTheWindowsThreadDoesMeanwhile) {
    for (const int batchRows : {0, 7}) {
        SCOPED_TRACE(batchRows);
        std::atomic<int> told{0};
        RowReader reader([&] { ++told; });
        Source source(kRows);
        reader.start(source.readRow(), batchRows);
        std::vector<int> rows;
        bool ended = false;
        for (int turn = 0; !ended; ++turn) {
            if (turn % 3 == 0) {
                reader.pause();
                reader.pause(); // nested, as a pause inside an operation that paused
                reader.resume();
            }
            RowReader::Rows taken = reader.take();
            if (turn % 3 == 0)
                reader.resume();
            for (const char* r : taken.rows)
                rows.push_back(indexOf(r));
            ended = taken.end;
            EXPECT_FALSE(taken.error);
            if (!ended)
                reader.waitForRows(1000, Clock::now() + std::chrono::milliseconds(20));
        }
        EXPECT_EQ(rows, zeroTo(kRows));
        EXPECT_GT(told.load(), 0); // at least the end was told
    }
}

TEST(RowReader, RowsReadBeforeALongCallAreTakenDuringItAndStopCutsTheCallShort) {
    RowReader reader([] {});
    Source source(kRows, /*holdAt=*/100);
    reader.start(source.readRow(), 0);
    source.waitUntilHeld();
    const RowReader::Rows during = reader.take();
    EXPECT_EQ(during.rows.size(), 100u);
    EXPECT_FALSE(during.end);

    int asked = 0;
    EXPECT_TRUE(reader.stop([&] {
        ++asked;
        return source.release();
    }));
    EXPECT_GE(asked, 1);
    // The call cut short fails; its error goes with the run it ended.
    const RowReader::Rows after = reader.take();
    EXPECT_TRUE(after.rows.empty());
    EXPECT_FALSE(after.end);

    Source next(50);
    reader.start(next.readRow(), 0);
    EXPECT_EQ(takeAll(reader), zeroTo(50));
}

TEST(RowReader, AStopGivesUpACallThatIgnoresTheInterruptAndEndsOnceItComesBack) {
    // A server that does not answer: the interrupt is refused, the call stays inside until something else
    // (closing the connection) ends it.
    RowReader reader([] {});
    Source source(kRows, /*holdAt=*/10);
    reader.start(source.readRow(), 0);
    source.waitUntilHeld();
    reader.askToStop();
    bool interrupted = false;
    int asked = 0;
    const auto refuse = [&] {
        ++asked;
        return false;
    };
    EXPECT_FALSE(reader.waitUntilStopped(refuse, &interrupted, Clock::now() + std::chrono::milliseconds(30)));
    EXPECT_FALSE(interrupted);
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(source.release()); // the connection closed: the call fails at once
    EXPECT_TRUE(reader.waitUntilStopped(refuse, &interrupted, Clock::time_point::max()));
    reader.endRun();
    const RowReader::Rows after = reader.take();
    EXPECT_TRUE(after.rows.empty()); // the rows of the stopped run are dropped, its error too
    EXPECT_FALSE(after.end);

    Source next(50);
    reader.start(next.readRow(), 0);
    EXPECT_EQ(takeAll(reader), zeroTo(50));
}

TEST(RowReader, AnErrorEndsTheRunAfterTheRowsBeforeIt) {
    RowReader reader([] {});
    Source source(kRows, /*holdAt=*/-1, /*failAt=*/5000);
    reader.start(source.readRow(), 0);
    std::exception_ptr error;
    EXPECT_EQ(takeAll(reader, &error), zeroTo(5000));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
}
