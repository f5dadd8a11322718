#pragma once
// Internal: reads the rest of a dataset's result on a thread of its own and hands the rows over.
// (Fetching and packing a row on one thread is cheaper than handing each row to a second core.)
//
// The window's thread owns everything else: it starts, pauses, resumes and stops the reader, and takes
// the rows read so far. Between a pause and the matching resume the reader is between two rows and
// calls nothing, so the window's thread may use the attachment, the transaction, the cursor and the row
// store itself. The reader's thread lives as long as the reader and sleeps between runs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RowReader {
public:
    // Runs on the reader's thread: reads one row and returns it, nullptr past the last row.
    using ReadRow = std::function<const char*()>;

    // rowsReady is called on the reader's thread when rows wait to be taken and nobody was told yet.
    explicit RowReader(std::function<void()> rowsReady);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Starts reading with readRow. Every row read can be taken at once, even while the reader waits in
    // a long call for the next one. rowsReady is called at the end and when the rows not taken fill the
    // hand-over ring; the owner takes the others when it likes. With batchRows > 0 it is also called for
    // every batchRows rows, and the reader reads on only once they were taken (tests use it to keep a
    // short result arriving).
    void start(ReadRow readRow, int batchRows);
    // Waits until rows rows wait to be taken, the reader has ended or waits for its batch to be taken,
    // or the deadline has passed; false when the deadline has passed.
    bool waitForRows(std::uint64_t rows, std::chrono::steady_clock::time_point deadline);
    // Returns once the reader is between two rows; nested pauses need as many resumes.
    void pause();
    // Asks for a pause (counted like pause) and waits until the reader is between two rows or the deadline
    // has passed; false: the reader is still inside a call and the pause stays asked for (wait again, or
    // resume to withdraw it).
    bool pause(std::chrono::steady_clock::time_point deadline);
    bool waitForPause(std::chrono::steady_clock::time_point deadline);
    void resume();
    // A pause is in force: nothing is read until it ends.
    bool isPaused();
    // Ends the run and drops the rows not taken. interrupt, when given, is called (on this thread) while
    // the reader is inside a call, to cut that call short; it returns whether the request was taken. The
    // result: whether a request was taken.
    bool stop(const std::function<bool()>& interrupt = {});
    // The same in three steps, for a caller that bounds the wait: asks the run to end (counted like a
    // pause); waits until the reader is between two rows or the deadline has passed, calling interrupt
    // once while it is inside a call (*interrupted: whether a request was taken); ends the run once the
    // reader stands still.
    void askToStop();
    bool waitUntilStopped(const std::function<bool()>& interrupt, bool* interrupted,
                          std::chrono::steady_clock::time_point deadline);
    void endRun();

    struct Rows {
        std::vector<const char*> rows;
        bool end = false;         // the last row was read, or reading failed
        std::exception_ptr error; // why reading failed
    };
    Rows take();

private:
    void run();
    void readUntilPaused();
    void tell(); // with the mutex held

    static constexpr std::uint64_t kRing = 1 << 16;

    const std::function<void()> m_rowsReady;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ReadRow m_readRow;
    int m_batchRows = 0;
    // Under the mutex.
    bool m_running = false; // a run was started and its end was not taken
    bool m_busy = false;    // the thread is inside a run
    bool m_quit = false;
    bool m_told = false; // rowsReady was called and nothing was taken since
    bool m_ended = false;
    bool m_batchTold = false; // the reader waits for its batch to be taken
    std::exception_ptr m_error;
    int m_pauses = 0;
    // Rows read and not taken: the reader appends, the window's thread takes.
    std::unique_ptr<const char*[]> m_ring;
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_taken{0};
    alignas(64) std::atomic<bool> m_pauseWanted{false};
    std::atomic<std::uint64_t> m_wakeAt{~std::uint64_t{0}}; // a count of rows written someone waits for
    std::thread m_thread;
};
