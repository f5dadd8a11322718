/*
 * Opens, creates, drops and cancels Firebird connections through the client library's object
 * interface. Named name=value parameters are turned into database parameter block tags by
 * dpbTag(), the dialect and a UTF-8 file-name flag are added, and the library's attach or create
 * call is made. Calls made over an attachment can be bounded by a CallLimit whose callback closes
 * the client side of the connection; the same close serves abort().
 */
#include "fbclient/FbAttachment.h"

#include "fbclient/FbFileName.h"
#include "fbclient/FbLockFolder.h"
#include "fbclient/FbSignals.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbTransaction.h"
#include "fbclient/FbXpb.h"

#include <ibase.h>

#include <map>

namespace fb {

namespace {

// "user" and "user_name" both map to the user-name tag; any other unlisted name, an empty one
// included, throws Error.
unsigned char dpbTag(const std::string& name) {
    static const std::map<std::string, unsigned char> tags = {
        {"user_name", isc_dpb_user_name}, {"user", isc_dpb_user_name},
        {"password", isc_dpb_password},   {"sql_role_name", isc_dpb_sql_role_name},
        {"lc_ctype", isc_dpb_lc_ctype},   {"set_db_charset", isc_dpb_set_db_charset},
    };
    auto it = tags.find(name);
    if (it == tags.end())
        throw Error("Unknown connection parameter: " + name);
    return it->second;
}

// A name that is not ASCII goes as UTF-8, marked so; an ASCII one (the bare "ZARVIK.FDB") goes as it is.
void addFileNameFlag(Xpb& dpb, const std::string& database) {
    checkFileName(database);
    if (!isAscii(database))
        dpb.addTag(isc_dpb_utf8_filename);
}

} // namespace

// Splits at the first "=", so "password=a=b" gives name "password" and value "a=b"; leading or
// trailing spaces are kept.
ConnectionParams parseConnectionParams(const std::vector<std::string>& lines) {
    ConnectionParams params;
    for (const auto& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            params.emplace_back(line, std::string());
        else
            params.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return params;
}

Attachment::Attachment(ClientLibrary& lib, Firebird::IAttachment* handle, int dialect)
    : m_lib(&lib)
    , m_handle(lib, handle)
    , m_dialect(dialect) {}

Attachment::Attachment(ClientLibrary& lib, const std::string& database, const ConnectionParams& params,
                       int dialect)
    : m_lib(&lib)
    , m_handle(lib)
    , m_dialect(dialect) {
    Xpb dpb(lib, Firebird::IXpbBuilder::DPB);
    for (const auto& [name, value] : params) {
        // std::stoi throws for a value that is not a number, before any attach is tried.
        if (name == "connect_timeout")
            dpb.addInt(isc_dpb_connect_timeout,
                       std::stoi(value)); // seconds a server has to answer the attach
        else
            dpb.addString(dpbTag(name), value);
    }
    // Added after the given parameters, so the attachment always carries the dialect passed here.
    dpb.addInt(isc_dpb_sql_dialect, dialect);
    addFileNameFlag(dpb, database);

    // Checked before attaching, so a file already in use elsewhere is refused without opening it.
    lockfolder::checkSharedLocks(database);
    const KeepSignalHandling keep;
    Status st(lib);
    {
        const Utf8NameScope names;
        m_handle.reset(
            lib.provider()->attachDatabase(st.get(), database.c_str(), dpb.length(), dpb.buffer()));
    }
    // Checked only after the name scope has ended, so an attach error is thrown outside it.
    st.check();
    // Again once attached: another process may have opened the file at the same moment.
    lockfolder::checkSharedLocks(database);
}

// Every parameter goes through dpbTag() here, so "connect_timeout" is refused with Error; the
// dialect is set both for this connection and as the new database's own.
Attachment Attachment::create(ClientLibrary& lib, const std::string& database, const ConnectionParams& params,
                              const DatabaseOptions& options) {
    Xpb dpb(lib, Firebird::IXpbBuilder::DPB);
    for (const auto& [name, value] : params)
        dpb.addString(dpbTag(name), value);
    dpb.addInt(isc_dpb_sql_dialect, options.dialect);
    dpb.addInt(isc_dpb_set_db_sql_dialect, options.dialect);
    // A default charset left empty is not sent, and the server's default then applies.
    dpb.addInt(isc_dpb_page_size, options.pageSize);
    if (!options.defaultCharset.empty())
        dpb.addString(isc_dpb_set_db_charset, options.defaultCharset);
    addFileNameFlag(dpb, database);

    const KeepSignalHandling keep;
    Status st(lib);
    Firebird::IAttachment* handle = nullptr;
    {
        const Utf8NameScope names;
        handle = lib.provider()->createDatabase(st.get(), database.c_str(), dpb.length(), dpb.buffer());
    }
    st.check();
    // The created attachment is wrapped by the private constructor, which takes ownership of the
    // handle.
    return Attachment(lib, handle, options.dialect);
}

// The limit moves along; its callback holds the handle and library, not the old object, so it
// stays valid after the move.
Attachment::Attachment(Attachment&& other) noexcept
    : m_lib(other.m_lib)
    , m_handle(std::move(other.m_handle))
    , m_dialect(other.m_dialect)
    , m_limit(std::move(other.m_limit)) {}

Attachment::~Attachment() {
    const CallLimit::Call call(m_limit.get());
    m_handle.reset();
}

void Attachment::detach() {
    const CallLimit::Call call(m_limit.get());
    m_handle.close();
}

// Not bounded by the call limit; if the drop fails, check() throws and the handle is kept, to be
// released by the destructor.
void Attachment::drop() {
    Status st(*m_lib);
    m_handle->dropDatabase(st.get());
    st.check();
    m_handle.forget(); // released by the successful drop
}

void Attachment::executeImmediate(Transaction& tr, const std::string& sql) {
    const CallLimit::Call call(m_limit.get());
    Status st(*m_lib);
    m_handle->execute(st.get(), tr.handle(), 0, sql.c_str(), static_cast<unsigned>(m_dialect), nullptr,
                      nullptr, nullptr, nullptr);
    st.check();
}

// Returns true when the request was accepted, false when the engine reports nothing to cancel; any
// other failure is rethrown.
bool Attachment::cancelRunningCall() {
    Status st(*m_lib);
    m_handle->cancelOperation(st.get(), fb_cancel_raise);
    if (!st.failed())
        return true;
    try {
        st.check();
    } catch (const DatabaseError& e) {
        if (e.hasCode(isc_nothing_to_cancel))
            return false;
        throw;
    }
    return false;
}

void Attachment::clearCancelRequest() {
    // Disabling drops a pending request; enabling lets the next one through again.
    Status st(*m_lib);
    m_handle->cancelOperation(st.get(), fb_cancel_disable);
    st.check();
    m_handle->cancelOperation(st.get(), fb_cancel_enable);
    st.check();
}

namespace {

// Closes the client's side of the connection; the library reports success whatever happened.
void closeClientSide(ClientLibrary& lib, Firebird::IAttachment* handle) noexcept {
    Status st(lib);
    handle->cancelOperation(st.get(), fb_cancel_abort);
}

} // namespace

void Attachment::abort() noexcept {
    if (m_handle)
        closeClientSide(*m_lib, m_handle.get());
}

// The old limit is destroyed before the new one is created, so at most one exists at a time.
void Attachment::limitCalls(std::chrono::milliseconds limit) {
    m_limit.reset();
    // The handle and library, not this: the attachment may be moved while the limit lives.
    Firebird::IAttachment* const handle = m_handle.get();
    ClientLibrary* const lib = m_lib;
    m_limit = std::make_unique<CallLimit>([handle, lib] { closeClientSide(*lib, handle); }, limit);
}

} // namespace fb
