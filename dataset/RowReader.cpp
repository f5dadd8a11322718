/*
 * Reads rows on its own thread into a ring of row pointers, which the owning thread empties with
 * take. The written and taken counters, together with one mutex and condition variable, tell how
 * many rows wait. The reader calls rowsReady when the ring is full, a batch is complete or the run
 * ends, at most once until the next take, and never while a pause is wanted. Pauses nest by count.
 * stop pauses, waits until the reader is out of its call and ends the run. The thread starts with
 * the first start and lives until destruction.
 */
#include "dataset/RowReader.h"

#include <algorithm>
#include <chrono>

RowReader::RowReader(std::function<void()> rowsReady)
    : m_rowsReady(std::move(rowsReady))
    , m_ring(std::make_unique_for_overwrite<const char*[]>(kRing)) {}

RowReader::~RowReader() {
    {
        std::lock_guard lock(m_mutex);
        // Quitting also raises the pause flag, so a reader inside readUntilPaused leaves its loop
        // and its waits, then sees m_quit.
        m_quit = true;
        m_pauseWanted = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RowReader::start(ReadRow readRow, int batchRows) {
    std::lock_guard lock(m_mutex);
    m_readRow = std::move(readRow);
    m_batchRows = batchRows;
    m_written = 0;
    m_taken = 0;
    m_ended = false;
    m_error = nullptr;
    m_told = m_batchTold = false; // a call told for an earlier run may still be on its way: it takes these
    m_running = true;
    // The thread is made once and reused; a later start only wakes it for the new run.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_changed.notify_all();
}

void RowReader::pause() {
    std::unique_lock lock(m_mutex);
    // Only the first of nested pauses raises the flag; resume lowers it when the count falls back
    // to zero.
    if (m_pauses++ == 0)
        m_pauseWanted = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_busy; });
}

bool RowReader::pause(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    if (m_pauses++ == 0)
        m_pauseWanted = true;
    m_changed.notify_all();
    // Gives up at the deadline with false, but the pause stays counted either way, so a resume is
    // still owed.
    return m_changed.wait_until(lock, deadline, [this] { return !m_busy; });
}

bool RowReader::waitForPause(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_until(lock, deadline, [this] { return !m_busy; });
}

void RowReader::resume() {
    {
        std::lock_guard lock(m_mutex);
        // A resume without a pause is ignored, so the count never goes below zero.
        if (m_pauses == 0 || --m_pauses > 0)
            return;
        m_pauseWanted = false;
    }
    m_changed.notify_all();
}

bool RowReader::isPaused() {
    std::lock_guard lock(m_mutex);
    return m_pauses > 0;
}

bool RowReader::stop(const std::function<bool()>& interrupt) {
    bool interrupted = false;
    askToStop();
    // With no deadline this returns only once the reader is out of its call; interrupt is polled
    // until it answers true, and stop returns whether it did.
    waitUntilStopped(interrupt, &interrupted, std::chrono::steady_clock::time_point::max());
    endRun();
    return interrupted;
}

void RowReader::askToStop() {
    std::lock_guard lock(m_mutex);
    if (m_pauses++ == 0)
        m_pauseWanted = true;
    m_changed.notify_all();
}

bool RowReader::waitUntilStopped(const std::function<bool()>& interrupt, bool* interrupted,
                                 std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    // A refused request means the reader was between two calls: it sees the pause before its next call,
    // or it has begun one and is asked again.
    while (m_busy) {
        if (interrupt && !*interrupted) {
            lock.unlock();
            *interrupted = interrupt();
            lock.lock();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return !m_busy;
        const auto slice = std::min(deadline, now + std::chrono::milliseconds(2));
        m_changed.wait_until(lock, slice, [this] { return !m_busy; });
    }
    return true;
}

void RowReader::endRun() {
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_ended = false;
        m_error = nullptr;
        // Rows written but not taken are dropped by raising the taken count to the written one.
        m_taken = m_written.load();
    }
    resume();
}

bool RowReader::waitForRows(std::uint64_t rows, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    const auto enough = [&] {
        // Also true when the run ended, a batch was handed over or nothing runs, so the caller is
        // not kept waiting for rows that cannot come.
        return m_written.load() - m_taken.load() >= rows || m_ended || m_batchTold || !m_running;
    };
    // The reader notifies only once this many rows are in: with 100 taken and rows 5, it wakes the
    // waiter at written 105.
    m_wakeAt = m_taken.load() + rows;
    const bool done = m_changed.wait_until(lock, deadline, enough);
    m_wakeAt = ~std::uint64_t{0};
    return done;
}

RowReader::Rows RowReader::take() {
    Rows out;
    {
        std::lock_guard lock(m_mutex);
        // The end is read first: every row written before it is in the count read next.
        out.end = m_ended;
        out.error = m_error;
        if (m_ended) {
            m_running = false;
            m_ended = false;
            m_error = nullptr;
        }
        m_told = false;
        m_batchTold = false;
    }
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    const std::uint64_t taken = m_taken.load(std::memory_order_relaxed);
    out.rows.reserve(static_cast<std::size_t>(written - taken));
    for (std::uint64_t i = taken; i < written; ++i)
        out.rows.push_back(m_ring[i % kRing]);
    m_taken.store(written, std::memory_order_release);
    m_changed.notify_all(); // a reader waiting for room or for its batch to be taken
    return out;
}

void RowReader::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || (m_running && !m_ended && m_pauses == 0); });
        if (m_quit)
            return;
        m_busy = true;
        lock.unlock();
        readUntilPaused();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

void RowReader::readUntilPaused() {
    std::uint64_t written = m_written.load(std::memory_order_relaxed);
    std::uint64_t takenSeen = m_taken.load(std::memory_order_acquire);
    int inBatch = 0;
    while (!m_pauseWanted.load(std::memory_order_relaxed)) {
        // When the ring is full, the cached taken count is reread first; the reader then hands
        // over what it has and sleeps until room frees or a pause comes.
        if (written - takenSeen >= kRing && written - (takenSeen = m_taken.load()) >= kRing) {
            std::unique_lock lock(m_mutex);
            tell();
            m_changed.wait(lock, [&] { return written - m_taken.load() < kRing || m_pauseWanted.load(); });
            continue;
        }
        const char* row = nullptr;
        try {
            row = m_readRow();
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_error = std::current_exception();
            tell();
            m_changed.notify_all();
            return;
        }
        if (!row) {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            tell();
            m_changed.notify_all();
            return;
        }
        m_ring[written % kRing] = row;
        m_written.store(++written);
        if (written >= m_wakeAt.load()) {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        }
        // With a batch size, each batch is handed over and the reader waits until all of it is
        // taken; batchRows 10 stops after rows 10, 20 and so on.
        if (m_batchRows > 0 && ++inBatch >= m_batchRows) {
            inBatch = 0;
            std::unique_lock lock(m_mutex);
            tell();
            m_batchTold = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_taken.load() == written || m_pauseWanted.load(); });
        }
    }
}

void RowReader::tell() {
    // Whoever paused the reader takes the rows itself.
    if (!m_told && !m_pauseWanted) {
        m_told = true;
        m_rowsReady();
    }
}
