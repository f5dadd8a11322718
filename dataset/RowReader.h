#pragma once
// Internal: reads the rest of a dataset's result on a thread of its own and hands the rows over.
//
// The window's thread owns everything else: it starts, pauses, resumes and stops the reader, and takes
// the rows read so far. Between a pause and the matching resume the reader is between two rows and
// calls nothing, so the window's thread may use the attachment, the transaction, the cursor and the row
// store itself. The reader's thread lives as long as the reader and sleeps between runs.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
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

    // Starts reading with readRow. With batchRows > 0 the reader hands over that many rows at a time and
    // reads on only once they were taken (tests use it to keep a short result arriving); otherwise it
    // hands over what it read every handOverMs.
    void start(ReadRow readRow, int batchRows, int handOverMs);
    // Returns once the reader is between two rows; nested pauses need as many resumes.
    void pause();
    void resume();
    // Ends the run and drops the rows not taken. interrupt, when given, is called (on this thread) while
    // the reader is inside a call, to cut that call short; it returns whether the request was taken. The
    // result: whether a request was taken.
    bool stop(const std::function<bool()>& interrupt = {});

    struct Rows {
        std::vector<const char*> rows;
        bool end = false;         // the last row was read, or reading failed
        std::exception_ptr error; // why reading failed
    };
    Rows take();

private:
    void run();
    void readUntilPaused(std::unique_lock<std::mutex>& lock);
    void handOver(std::vector<const char*>& rows, bool end, std::exception_ptr error);

    const std::function<void()> m_rowsReady;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ReadRow m_readRow;
    int m_batchRows = 0;
    int m_handOverMs = 0;
    bool m_running = false; // a run was started and has not ended
    bool m_busy = false;    // the thread is inside a run
    bool m_quit = false;
    bool m_told = false; // rowsReady was called for rows not taken yet
    int m_pauses = 0;    // only the window's thread changes it
    std::atomic<bool> m_pauseWanted{false};
    Rows m_ready;
    std::thread m_thread;
};
