#pragma once
// Internal: reads the rest of a dataset's result on threads of its own and hands the rows over.
//
// Two threads in a pipeline: one only fetches, each row into a slot of a ring, so the cursor runs as
// fast as a loop that only fetches; the other packs the fetched rows into the row store and hands them
// over. The window's thread owns everything else: it starts, pauses, resumes and stops the reader, and
// takes the rows packed so far. Between a pause and the matching resume both threads are idle and every
// row fetched has been packed and handed over, so the window's thread may use the attachment, the
// transaction, the cursor and the row store itself. The threads live as long as the reader.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RowReader {
public:
    // Fetching thread: the next row into a slot; false past the last row.
    using FetchRow = std::function<bool(unsigned char* slot)>;
    // Packing thread: the row packed from a slot.
    using PackRow = std::function<const char*(const unsigned char* slot)>;

    // rowsReady is called on a reader's thread when rows wait to be taken and nobody was told yet.
    explicit RowReader(std::function<void()> rowsReady);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // With batchRows > 0 the reader hands over that many rows at a time and packs on only once they were
    // taken (tests use it to keep a short result arriving); otherwise it hands over every handOverMs.
    void start(std::size_t slotBytes, FetchRow fetch, PackRow pack, int batchRows, int handOverMs);
    // Returns once both threads are idle and all rows fetched are packed; nested pauses need as many
    // resumes.
    void pause();
    void resume();
    // Ends the run and drops the rows not taken. interrupt, when given, is called (on this thread) while
    // the fetching thread is inside a call, to cut that call short; it returns whether the request was
    // taken. The result: whether a request was taken.
    bool stop(const std::function<bool()>& interrupt = {});

    struct Rows {
        std::vector<const char*> rows;
        bool end = false;         // the last row was read, or reading failed
        std::exception_ptr error; // why reading failed
    };
    Rows take();

private:
    void activate(); // with the mutex held
    void fetchThread();
    void packThread();
    void fetchUntilStopped();
    void packUntilStopped();
    void handOver(std::vector<const char*>& rows, bool end);
    unsigned char* slot(std::uint64_t n) { return m_ring.data() + (n % kSlots) * m_slotBytes; }

    static constexpr std::uint64_t kSlots = 1024;

    const std::function<void()> m_rowsReady;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    FetchRow m_fetch;
    PackRow m_pack;
    std::size_t m_slotBytes = 0;
    std::vector<unsigned char> m_ring;
    int m_batchRows = 0;
    int m_handOverMs = 0;

    // Under the mutex.
    bool m_running = false;                     // a run was started and its end was not handed over
    bool m_fetching = false, m_packing = false; // the threads' turns since the last activation
    bool m_quit = false;
    bool m_told = false; // rowsReady was called for rows not taken yet
    int m_pauses = 0;
    Rows m_ready;
    std::exception_ptr m_fetchError;

    // Between the two threads; a waiting side sleeps on m_changed.
    std::atomic<bool> m_pauseWanted{false};
    std::atomic<std::uint64_t> m_fetched{0}, m_packed{0};
    std::atomic<bool> m_fetchStopped{false}; // the fetching thread left its turn
    std::atomic<bool> m_fetchEnded{false};   // past the last row, or failed
    std::atomic<bool> m_fetchWaits{false}, m_packWaits{false};

    std::thread m_fetchThread, m_packThread;
};
