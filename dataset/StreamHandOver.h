#pragma once
// Internal: the hand-over of a streamed result between the reading thread and the dataset's thread. It
// knows who owns the cursor, takes what the reader read into the row store (by its timer and when the
// reader says rows wait), pauses the reader while the dataset's thread uses the database itself, and
// stops it, cutting a long fetch short. It announces nothing: the dataset tells its controls.

#include <QBasicTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace fb {
class Attachment;
}
class RowReader;
class RowStore;
class RowsWaiting;

class StreamHandOver : public QObject {
public:
    // What the hand-over needs of the dataset, all called on the dataset's thread.
    struct Owner {
        std::function<void()> takeAndAnnounce; // rows (or the end) were read: take them and tell the controls
        std::function<void()> afterPause; // a pause took rows: tell the controls on the next turn of the loop
        std::function<bool()> cursorOpen; // the statement still has its cursor
        std::function<void()> dropCursor; // reading failed: the cursor is not read again
        std::function<void(std::exception_ptr)> rethrow; // never returns; adds the statement's name path
        // A pause that waits for a long fetch shows the wait this way; null: it waits without showing.
        std::function<std::unique_ptr<RowsWaiting>()> startWait;
        // The text of the error when the reader's fetch did not end in time.
        std::function<QString()> stuckText;
    };
    // Returns one row read on the reader's thread, nullptr past the last row.
    using ReadRow = std::function<const char*()>;

    StreamHandOver(QObject* parent, Owner owner);
    ~StreamHandOver() override;
    StreamHandOver(const StreamHandOver&) = delete;
    StreamHandOver& operator=(const StreamHandOver&) = delete;

    // The reader reads with readRow and its rows go into store; batchRows > 0: it waits for every
    // batchRows rows to be taken (tests).
    void start(fb::Attachment& attachment, RowStore& store, ReadRow readRow, int batchRows);
    // The reader's thread may use the cursor and pack rows.
    bool ownsCursor() const { return m_ownsCursor; }
    // A statement may change only while nobody reads it: throws std::logic_error naming what.
    void requireNotReading(const char* what) const;

    // Takes what was read into the store; the error that ended the stream, if one did.
    std::exception_ptr take();
    // Takes rows as they come until the store holds rows rows, the stream has ended or the deadline has
    // passed (inTime says which); the error that ended the stream, if one did.
    std::exception_ptr takeUntil(int rows, std::optional<std::chrono::steady_clock::time_point> deadline,
                                 bool* inTime = nullptr);
    // Ends the stream and drops the rows not taken; a fetch that scans far for its next row is cut short.
    // A fetch that does not come back when asked (a server that stopped answering) is waited for through
    // the owner's startWait when showWait is set; given up, or after 20 s (2 s unshown), the connection is
    // closed (fb::Attachment::abort), which ends the fetch: every later call fails with the client
    // library's error. Never throws.
    void stop(bool showWait = true);
    // The dataset's own thread holds a pause (the reader stands still between two rows).
    bool isPaused() const;

    // Keeps the reader between two rows while the dataset's thread uses the database or changes the rows
    // itself; the rows read so far are taken into the store first, unannounced. When the dataset's thread
    // has read the last row meanwhile, the reader ends here. Waiting for a fetch longer than a few tens of
    // milliseconds goes through the owner's startWait: given up, or the stream stopped meanwhile, it throws
    // WaitCancelled; a fetch still running after 20 s throws a DbError with the owner's stuckText.
    class Pause {
    public:
        explicit Pause(StreamHandOver& stream);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        StreamHandOver& m_stream;
        const bool m_paused;
    };

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void ended();
    void waitForPause(); // the pause was asked for; returns once the reader stands still, or throws

    int m_stops = 0;         // streams stopped so far: a wait that lets events run sees its stream gone
    bool m_stopping = false; // a stop waits with events running: no stream may start meanwhile

    const Owner m_owner;
    std::unique_ptr<RowReader> m_reader;
    fb::Attachment* m_attachment = nullptr;
    RowStore* m_store = nullptr;
    bool m_ownsCursor = false;
    QBasicTimer m_takeTimer; // takes the rows read, while the reader owns the cursor
};
