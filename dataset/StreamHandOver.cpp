#include "dataset/StreamHandOver.h"

#include "dataset/CallInterrupt.h"
#include "dataset/DbError.h"
#include "dataset/RowReader.h"
#include "dataset/RowStore.h"
#include "dataset/RowsWaiting.h"
#include "fbclient/FbAttachment.h"

#include <QMetaObject>
#include <QTimerEvent>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// Time between two takings of the rows read while streaming: each makes the bound views lay out and
// repaint, at a cost that grows with the rows they hold (a million rows take a millisecond or two).
constexpr std::chrono::milliseconds kTakeInterval(100);

// A stop nobody is shown (the program ending) gives a server that does not answer this long.
constexpr std::chrono::seconds kUnshownStuckAfter(2);

QString silentServerText() {
    return QStringLiteral("Прерванное чтение записей не закончилось: сервер базы данных не отвечает. "
                          "«Отмена» разорвёт соединение с ним (всё записанное сохранено), через 20 секунд "
                          "оно будет разорвано само.");
}

} // namespace

StreamHandOver::StreamHandOver(QObject* parent, Owner owner)
    : QObject(parent)
    , m_owner(std::move(owner))
    , m_reader(std::make_unique<RowReader>([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_owner.takeAndAnnounce(); }, Qt::QueuedConnection);
    })) {}

StreamHandOver::~StreamHandOver() {
    stop(false);
}

void StreamHandOver::start(fb::Attachment& attachment, RowStore& store, ReadRow readRow, int batchRows) {
    requireNotReading("a second stream");
    if (m_stopping)
        throw std::logic_error("a stream started while the last one is being stopped");
    m_attachment = &attachment;
    m_store = &store;
    m_reader->start(std::move(readRow), batchRows);
    m_takeTimer.start(static_cast<int>(kTakeInterval.count()), this);
    m_ownsCursor = true;
}

void StreamHandOver::requireNotReading(const char* what) const {
    if (m_ownsCursor)
        throw std::logic_error(std::string(what) + " while the reading thread owns the cursor");
}

void StreamHandOver::ended() {
    m_ownsCursor = false;
    m_takeTimer.stop();
}

void StreamHandOver::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_takeTimer.timerId())
        m_owner.takeAndAnnounce();
    else
        QObject::timerEvent(event);
}

std::exception_ptr StreamHandOver::take() {
    RowReader::Rows taken = m_reader->take();
    m_store->adopt(taken.rows);
    if (!taken.end)
        return nullptr;
    ended();
    if (taken.error)
        m_owner.dropCursor(); // the rows so far stay
    return taken.error;
}

std::exception_ptr StreamHandOver::takeUntil(int rows,
                                             std::optional<std::chrono::steady_clock::time_point> deadline,
                                             bool* inTime) {
    if (inTime)
        *inTime = true;
    std::exception_ptr error;
    while (m_ownsCursor && m_store->size() < rows) {
        // Without a deadline the rows are still taken as they come, so none is read twice or left out.
        const auto until = deadline.value_or(std::chrono::steady_clock::now() + kTakeInterval);
        const bool came = m_reader->waitForRows(static_cast<std::uint64_t>(rows - m_store->size()), until);
        if ((error = take()))
            break;
        if (!came && deadline) {
            if (inTime)
                *inTime = false;
            break;
        }
    }
    return error;
}

void StreamHandOver::stop(bool showWait) {
    if (!m_ownsCursor)
        return;
    using Clock = std::chrono::steady_clock;
    ++m_stops;
    ended();
    fb::Attachment& att = *m_attachment;
    CallInterrupt interrupt(att);
    const auto ask = [&interrupt] { return interrupt.ask(); };
    bool asked = false;
    const Clock::time_point start = Clock::now();
    m_reader->askToStop();
    if (!m_reader->waitUntilStopped(ask, &asked, start + kUnseenWait)) {
        // The fetch did not come back when asked: a fetch far into a sort, or a server that does not answer.
        m_stopping = true;
        const std::unique_ptr<RowsWaiting> waiting =
            showWait && m_owner.startWait ? m_owner.startWait() : nullptr;
        if (waiting)
            waiting->explain(silentServerText());
        const Clock::time_point giveUpAt =
            start + (waiting ? Clock::duration(kSilentServerAfter) : kUnshownStuckAfter);
        bool stopped = false;
        while (!(stopped = m_reader->waitUntilStopped(ask, &asked, waiting ? Clock::now() : giveUpAt)) &&
               Clock::now() < giveUpAt && (!waiting || waiting->goOn(m_store ? m_store->size() : 0))) {
        }
        if (!stopped) {
            // Closing the connection's client side ends the call at once.
            att.abort();
            m_reader->waitUntilStopped(ask, &asked, Clock::time_point::max());
        }
        m_stopping = false;
    }
    m_reader->endRun();
}

void StreamHandOver::waitForPause() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (m_reader->pause(start + kUnseenWait))
        return;
    // The reader is inside a fetch that scans far, or a server does not answer.
    const std::unique_ptr<RowsWaiting> waiting = m_owner.startWait ? m_owner.startWait() : nullptr;
    const int stops = m_stops;
    for (;;) {
        const bool late = Clock::now() - start >= kSilentServerAfter;
        if (late || (waiting && !waiting->goOn(m_store ? m_store->size() : 0)) || m_stops != stops) {
            m_reader->resume(); // the pause is withdrawn
            if (late)
                throw DbError(m_owner.stuckText());
            throw WaitCancelled();
        }
        if (m_reader->waitForPause(waiting ? Clock::now() : start + kSilentServerAfter))
            return;
    }
}

bool StreamHandOver::isPaused() const {
    return m_reader->isPaused();
}

StreamHandOver::Pause::Pause(StreamHandOver& stream)
    : m_stream(stream)
    , m_paused(stream.m_ownsCursor) {
    if (!m_paused)
        return;
    stream.waitForPause();
    if (const std::exception_ptr error = stream.take()) {
        stream.m_reader->resume();
        stream.m_owner.afterPause();
        stream.m_owner.rethrow(error);
        std::rethrow_exception(error); // rethrow does not return; this only says so to the compiler
    }
}

StreamHandOver::Pause::~Pause() {
    if (!m_paused)
        return;
    StreamHandOver& stream = m_stream;
    if (stream.m_ownsCursor && !stream.m_owner.cursorOpen()) {
        stream.m_reader->stop();
        stream.m_reader->resume();
        stream.ended();
    } else {
        stream.m_reader->resume();
    }
    stream.m_owner.afterPause();
}
