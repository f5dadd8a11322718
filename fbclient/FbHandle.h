#pragma once
// Internal to the client layer: ownership of one reference to an engine interface.

#include <utility>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IBlob;
class IService;
class IMessageMetadata;
class IMetadataBuilder;
} // namespace Firebird

namespace fb {

class ClientLibrary;

// The call that ends an interface; a successful one also gives its reference back.
struct DetachCall {};
struct RollbackCall {};
struct FreeCall {};
struct CloseCall {};
struct CancelCall {};
struct NoCall {}; // metadata: nothing to end, the reference is only released

// Owns one reference to an interface and ends it once: the closing call first; when that fails (a lost
// connection, an unusable transaction) the reference is released all the same. The member functions
// that talk to the engine live in FbHandle.cpp, so this header needs no engine header.
template <typename T, typename Ending> class Handle {
public:
    Handle() = default;
    explicit Handle(const ClientLibrary& lib, T* ptr = nullptr) noexcept
        : m_lib(&lib)
        , m_ptr(ptr) {}
    ~Handle();
    Handle(Handle&& other) noexcept
        : m_lib(other.m_lib)
        , m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    // Ends the interface held (errors swallowed: destructors, clean-up) and takes ptr.
    void reset(T* ptr = nullptr) noexcept;
    // Ends the interface and reports a failed closing call, after the reference is given back.
    void close();
    // Lets go without a call: a successful commit, drop or blob close has given the reference back.
    void forget() noexcept { m_ptr = nullptr; }

private:
    // Makes the closing call on old and gives its reference back whatever the call did; the failure, if any,
    // is reported when asked to.
    void finish(T* old, bool report) const;

    const ClientLibrary* m_lib = nullptr;
    T* m_ptr = nullptr;
};

using AttachmentHandle = Handle<Firebird::IAttachment, DetachCall>;
using TransactionHandle = Handle<Firebird::ITransaction, RollbackCall>;
using StatementHandle = Handle<Firebird::IStatement, FreeCall>;
using ResultSetHandle = Handle<Firebird::IResultSet, CloseCall>;
using BlobHandle = Handle<Firebird::IBlob, CancelCall>;
using ServiceHandle = Handle<Firebird::IService, DetachCall>;
using MetadataHandle = Handle<Firebird::IMessageMetadata, NoCall>;
using MetadataBuilderHandle = Handle<Firebird::IMetadataBuilder, NoCall>;

} // namespace fb
