/*
 * Runs one database call on a worker thread while the calling thread waits on a condition
 * variable. After kUnseenWait it starts a RowsWaiting and polls it. Giving the wait up asks the
 * engine to cancel the call, and reaching kSilentServerAfter aborts the attachment. An exception
 * from the worker is carried back and rethrown once the thread has been joined.
 */
#include "dataset/CallAside.h"

#include "dataset/CallInterrupt.h"
#include "dataset/DbError.h"
#include "dataset/RowsWaiting.h"
#include "fbclient/FbAttachment.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

void callAside(fb::Attachment& attachment, const std::function<void()>& call,
               const std::function<std::unique_ptr<RowsWaiting>()>& startWait, const QString& explanation,
               int rowsHeld) {
    if (!startWait) {
        call();
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr failure;
    const auto endedBy = [&](Clock::time_point deadline) {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, deadline, [&] { return done; });
    };
    bool givenUp = false;
    CallInterrupt interrupt(attachment); // outlives the worker: drops a late request once the call is over
    {
        // The jthread joins at the end of this block, so every local the worker uses outlives it,
        // and failure is read only after it has finished.
        std::jthread worker([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done = true;
            changed.notify_all();
        });
        const Clock::time_point start = Clock::now();
        if (!endedBy(start + kUnseenWait)) {
            const std::unique_ptr<RowsWaiting> waiting = startWait();
            if (waiting)
                waiting->explain(explanation);
            // With a RowsWaiting, endedBy(now) only checks done and goOn sets the pace. Without
            // one, the loop sleeps until the limit.
            while (!endedBy(waiting ? Clock::now() : start + kSilentServerAfter)) {
                if (Clock::now() - start >= kSilentServerAfter) {
                    attachment.abort(); // the call fails at once
                    // After the abort it waits without a limit, because the call fails at once and
                    // the worker must finish before the block ends.
                    endedBy(Clock::time_point::max());
                    break;
                }
                if (waiting && !waiting->goOn(rowsHeld))
                    givenUp = true;
                // The cancel request is repeated on every pass until one is taken, since a request
                // is refused while the worker is between engine calls.
                if (givenUp)
                    interrupt.ask();
            }
        }
    }
    // WaitCancelled is thrown even when the call also failed.
    if (givenUp)
        throw WaitCancelled();
    if (failure)
        std::rethrow_exception(failure);
}
