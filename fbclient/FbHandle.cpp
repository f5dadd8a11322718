/*
 * Defines the Handle members that talk to the engine and instantiates them for every interface and
 * ending pair in use, so the header needs no engine header. Each ending tag selects, by overload,
 * one end() function that makes the matching closing call. finish runs that call with a status
 * from the library and releases the reference only when the call fails. reset swallows that
 * failure, close reports it.
 */
#include "fbclient/FbHandle.h"

#include "fbclient/FbStatus.h"

#include <type_traits>

namespace fb {

namespace {

using Wrapper = Firebird::CheckStatusWrapper;

// Tag dispatch: the empty Ending type picks which closing method is called on the interface.
template <typename T> void end(DetachCall, T* p, Wrapper* st) {
    p->detach(st);
}
template <typename T> void end(RollbackCall, T* p, Wrapper* st) {
    p->rollback(st);
}
template <typename T> void end(FreeCall, T* p, Wrapper* st) {
    p->free(st);
}
template <typename T> void end(CloseCall, T* p, Wrapper* st) {
    p->close(st);
}
template <typename T> void end(CancelCall, T* p, Wrapper* st) {
    p->cancel(st);
}

} // namespace

template <typename T, typename Ending> Handle<T, Ending>::~Handle() {
    reset();
}

template <typename T, typename Ending>
Handle<T, Ending>& Handle<T, Ending>::operator=(Handle&& other) noexcept {
    if (this != &other) {
        // The interface this handle held is ended before the other's pointer is taken; the library
        // pointer is copied with it.
        reset(std::exchange(other.m_ptr, nullptr));
        m_lib = other.m_lib;
    }
    return *this;
}

template <typename T, typename Ending> void Handle<T, Ending>::finish(T* old, bool report) const {
    if (!old)
        return;
    // Metadata has no closing call, so only its reference is released.
    if constexpr (std::is_same_v<Ending, NoCall>) {
        old->release();
    } else {
        Status st(*m_lib);
        end(Ending{}, old, st.get());
        // A successful closing call has already given the reference back, so releasing is needed
        // only on failure.
        if (st.failed()) {
            // The interface is unusable either way (a lost connection too): the reference goes back first.
            old->release();
            // The reference is released before the error is raised, so a throwing close() leaks
            // nothing.
            if (report)
                st.check();
        }
    }
}

template <typename T, typename Ending> void Handle<T, Ending>::reset(T* ptr) noexcept {
    finish(std::exchange(m_ptr, ptr), false);
}

template <typename T, typename Ending> void Handle<T, Ending>::close() {
    finish(std::exchange(m_ptr, nullptr), true);
}

// Since the members are defined only here, these are the only pairs that link.
template class Handle<Firebird::IAttachment, DetachCall>;
template class Handle<Firebird::ITransaction, RollbackCall>;
template class Handle<Firebird::IStatement, FreeCall>;
template class Handle<Firebird::IResultSet, CloseCall>;
template class Handle<Firebird::IBlob, CancelCall>;
template class Handle<Firebird::IService, DetachCall>;
template class Handle<Firebird::IMessageMetadata, NoCall>;
template class Handle<Firebird::IMetadataBuilder, NoCall>;

} // namespace fb
