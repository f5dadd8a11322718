#pragma once
// Internal: cuts a database call that another thread is inside short (the engine's cancel), and drops a
// request that came too late to cancel anything once that thread has left the engine, so that it cannot
// fail the next call. Destroy it only after the other thread has left the engine.

#include "fbclient/FbAttachment.h"

#include <exception>

class CallInterrupt {
public:
    explicit CallInterrupt(fb::Attachment& attachment)
        : m_attachment(attachment) {}
    ~CallInterrupt() {
        if (!m_taken)
            return;
        try {
            m_attachment.clearCancelRequest();
        } catch (const std::exception&) {
            // A request left over fails one later call, which reports it like any other error.
        }
    }
    CallInterrupt(const CallInterrupt&) = delete;
    CallInterrupt& operator=(const CallInterrupt&) = delete;

    // Asks until a request is taken (refused while no call runs: the other thread is between two calls,
    // or has not begun one); true once taken.
    bool ask() {
        if (!m_taken) {
            try {
                m_taken = m_attachment.cancelRunningCall();
            } catch (const std::exception&) {
                // refused: asked again next time
            }
        }
        return m_taken;
    }

private:
    fb::Attachment& m_attachment;
    bool m_taken = false;
};
