/*
 * Status wraps one IStatus from the library's master interface in a CheckStatusWrapper. It is
 * passed into interface calls through get() or &, examined with check(), and disposed on
 * destruction.
 */
#pragma once
// Internal to the client layer: a disposable status object bound to one library.

#include "fbclient/FbClient.h"
#include "fbclient/FbError.h"

#include <firebird/Interface.h>

namespace fb {

class Status {
public:
    explicit Status(const ClientLibrary& lib)
        : m_util(lib.util())
        , m_raw(lib.master()->getStatus())
        , m_wrapper(m_raw) {}
    ~Status() { m_raw->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // Overloading address-of makes &status yield the wrapper pointer that interface methods take.
    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    Firebird::CheckStatusWrapper* get() { return &m_wrapper; }
    bool failed() const { return m_raw->getState() & Firebird::IStatus::STATE_ERRORS; }
    void check() { throwIfFailed(m_raw, m_util); }
    void clear() { m_wrapper.clearException(); }

private:
    Firebird::IUtil* m_util;
    Firebird::IStatus* m_raw;
    Firebird::CheckStatusWrapper m_wrapper;
};

} // namespace fb
