#include "dataset/RowReader.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Rows the fetching thread gets ahead before it wakes a sleeping packing thread.
constexpr std::uint64_t kWakeRows = 64;

} // namespace

RowReader::RowReader(std::function<void()> rowsReady)
    : m_rowsReady(std::move(rowsReady)) {}

RowReader::~RowReader() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pauseWanted = true;
    }
    m_changed.notify_all();
    if (m_fetchThread.joinable())
        m_fetchThread.join();
    if (m_packThread.joinable())
        m_packThread.join();
}

void RowReader::start(std::size_t slotBytes, FetchRow fetch, PackRow pack, int batchRows, int handOverMs) {
    std::lock_guard lock(m_mutex);
    m_fetch = std::move(fetch);
    m_pack = std::move(pack);
    m_slotBytes = slotBytes;
    m_ring.assign(kSlots * slotBytes, 0);
    m_batchRows = batchRows;
    m_handOverMs = handOverMs;
    m_ready = {};
    m_fetchError = nullptr;
    m_fetched = 0;
    m_packed = 0;
    m_fetchEnded = false;
    m_running = true;
    if (!m_fetchThread.joinable()) {
        m_fetchThread = std::thread([this] { fetchThread(); });
        m_packThread = std::thread([this] { packThread(); });
    }
    if (m_pauses == 0)
        activate();
}

void RowReader::activate() {
    m_fetchStopped = false;
    m_pauseWanted = false;
    m_fetching = m_packing = true;
    m_changed.notify_all();
}

void RowReader::pause() {
    std::unique_lock lock(m_mutex);
    if (m_pauses++ == 0)
        m_pauseWanted = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_fetching && !m_packing; });
}

void RowReader::resume() {
    std::lock_guard lock(m_mutex);
    if (m_pauses == 0 || --m_pauses > 0)
        return;
    m_pauseWanted = false;
    if (m_running)
        activate();
}

bool RowReader::stop(const std::function<bool()>& interrupt) {
    bool interrupted = false;
    {
        std::unique_lock lock(m_mutex);
        if (m_pauses++ == 0)
            m_pauseWanted = true;
        m_changed.notify_all();
        // A refused request means the fetching thread was between two calls: it sees the pause before its
        // next call, or it has begun one and is asked again.
        while (m_fetching || m_packing) {
            if (interrupt && !interrupted && m_fetching) {
                lock.unlock();
                interrupted = interrupt();
                lock.lock();
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(2),
                               [this] { return !m_fetching && !m_packing; });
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
    m_changed.notify_all(); // a packing thread handing over batches waits for this
    return out;
}

void RowReader::fetchThread() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_fetching; });
        if (m_quit)
            return;
        lock.unlock();
        fetchUntilStopped();
        lock.lock();
        m_fetchStopped = true; // after the last row fetched was published
        m_fetching = false;
        m_changed.notify_all();
    }
}

void RowReader::fetchUntilStopped() {
    std::uint64_t fetched = m_fetched.load();
    while (!m_pauseWanted.load()) {
        if (fetched - m_packed.load() >= kSlots) {
            std::unique_lock lock(m_mutex);
            m_fetchWaits = true;
            m_changed.wait_for(lock, std::chrono::milliseconds(10), [&] {
                return fetched - m_packed.load() < kSlots / 2 || m_pauseWanted.load();
            });
            m_fetchWaits = false;
            continue;
        }
        bool got = false;
        try {
            got = m_fetch(slot(fetched));
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_fetchError = std::current_exception();
            m_fetchEnded = true;
            return;
        }
        if (!got) {
            m_fetchEnded = true;
            return;
        }
        m_fetched.store(++fetched);
        if (m_packWaits.load() && fetched - m_packed.load() >= kWakeRows) {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        }
    }
}

void RowReader::packThread() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_packing; });
        if (m_quit)
            return;
        lock.unlock();
        packUntilStopped();
        lock.lock();
        m_packing = false;
        m_changed.notify_all();
    }
}

void RowReader::packUntilStopped() {
    std::vector<const char*> rows;
    std::uint64_t packed = m_packed.load();
    auto due = Clock::now() + std::chrono::milliseconds(m_handOverMs);
    for (;;) {
        const bool fetchStopped = m_fetchStopped.load(); // read before the count it covers
        const std::uint64_t fetched = m_fetched.load();
        for (; packed < fetched; ++packed) {
            rows.push_back(m_pack(slot(packed)));
            m_packed.store(packed + 1, std::memory_order_release);
            if (m_batchRows > 0 && static_cast<int>(rows.size()) >= m_batchRows) {
                handOver(rows, false);
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_ready.rows.empty() || m_pauseWanted.load(); });
            }
        }
        if (m_fetchWaits.load()) {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        }
        if (fetchStopped) {
            handOver(rows, m_fetchEnded.load());
            return;
        }
        if (m_batchRows <= 0 && !rows.empty() && Clock::now() >= due) {
            handOver(rows, false);
            due = Clock::now() + std::chrono::milliseconds(m_handOverMs);
        }
        std::unique_lock lock(m_mutex);
        m_packWaits = true;
        m_changed.wait_for(lock, std::chrono::milliseconds(m_handOverMs > 0 ? m_handOverMs : 10),
                           [&] { return m_fetched.load() - packed >= kWakeRows || m_fetchStopped.load(); });
        m_packWaits = false;
    }
}

void RowReader::handOver(std::vector<const char*>& rows, bool end) {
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
        m_ready.error = m_fetchError;
        m_running = false;
    }
    // Whoever paused the reader takes the rows itself.
    if ((!m_ready.rows.empty() || m_ready.end) && !m_told && !m_pauseWanted) {
        m_told = true;
        m_rowsReady();
    }
}
