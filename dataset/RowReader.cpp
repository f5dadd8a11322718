#include "dataset/RowReader.h"

#include <chrono>

RowReader::RowReader(std::function<void()> rowsReady)
    : m_rowsReady(std::move(rowsReady)) {}

RowReader::~RowReader() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pauseWanted = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RowReader::start(ReadRow readRow, int batchRows, int handOverMs) {
    std::lock_guard lock(m_mutex);
    m_readRow = std::move(readRow);
    m_batchRows = batchRows;
    m_handOverMs = handOverMs;
    m_ready = {};
    m_running = true;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_changed.notify_all();
}

void RowReader::pause() {
    std::unique_lock lock(m_mutex);
    if (m_pauses++ == 0)
        m_pauseWanted = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_busy; });
}

void RowReader::resume() {
    {
        std::lock_guard lock(m_mutex);
        if (m_pauses == 0 || --m_pauses > 0)
            return;
        m_pauseWanted = false;
    }
    m_changed.notify_all();
}

bool RowReader::stop(const std::function<bool()>& interrupt) {
    bool interrupted = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_pauses++ == 0)
            m_pauseWanted = true;
        m_changed.notify_all();
        // A refused request means the reader was between two calls: it sees the pause before its next
        // call, or it has begun one and is asked again.
        while (m_busy) {
            if (interrupt && !interrupted) {
                lock.unlock();
                interrupted = interrupt();
                lock.lock();
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(2), [this] { return !m_busy; });
        }
        m_running = false;
        m_ready = {};
    }
    resume();
    return interrupted;
}

RowReader::Rows RowReader::take() {
    Rows out;
    {
        std::lock_guard lock(m_mutex);
        out = std::move(m_ready);
        m_ready = {};
        m_told = false;
    }
    m_changed.notify_all(); // a reader handing over batches waits for this
    return out;
}

void RowReader::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || (m_running && m_pauses == 0); });
        if (m_quit)
            return;
        m_busy = true;
        readUntilPaused(lock);
        m_busy = false;
        m_changed.notify_all();
    }
}

void RowReader::readUntilPaused(std::unique_lock<std::mutex>& lock) {
    using Clock = std::chrono::steady_clock;
    lock.unlock();
    std::vector<const char*> rows;
    bool end = false;
    std::exception_ptr error;
    auto due = Clock::now() + std::chrono::milliseconds(m_handOverMs);
    for (unsigned n = 1; !m_pauseWanted.load(std::memory_order_acquire); ++n) {
        const char* row = nullptr;
        try {
            row = m_readRow();
        } catch (...) {
            error = std::current_exception();
            end = true;
            break;
        }
        if (!row) {
            end = true;
            break;
        }
        rows.push_back(row);
        if (m_batchRows > 0 && static_cast<int>(rows.size()) >= m_batchRows) {
            handOver(rows, false, nullptr);
            std::unique_lock wait(m_mutex);
            m_changed.wait(wait, [this] { return m_ready.rows.empty() || m_pauseWanted; });
        } else if (m_batchRows <= 0 && n % 256 == 0 && Clock::now() >= due) {
            handOver(rows, false, nullptr);
            due = Clock::now() + std::chrono::milliseconds(m_handOverMs);
        }
    }
    handOver(rows, end, error);
    lock.lock();
}

void RowReader::handOver(std::vector<const char*>& rows, bool end, std::exception_ptr error) {
    std::lock_guard lock(m_mutex);
    if (!rows.empty()) {
        if (m_ready.rows.empty())
            m_ready.rows.swap(rows);
        else
            m_ready.rows.insert(m_ready.rows.end(), rows.begin(), rows.end());
        rows.clear();
    }
    if (end) {
        m_ready.end = true;
        m_ready.error = std::move(error);
        m_running = false;
    }
    // Whoever paused the reader takes the rows itself.
    if (!m_ready.rows.empty() || m_ready.end) {
        if (!m_told && !m_pauseWanted) {
            m_told = true;
            m_rowsReady();
        }
    }
}
