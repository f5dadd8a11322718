#pragma once

#include "fbclient/FbCallLimit.h"
#include "fbclient/FbHandle.h"

#include <chrono>
#include <memory>

#include <string>
#include <utility>
#include <vector>

namespace fb {

class ClientLibrary;
class Transaction;

// name=value lines of a connection, sent to the database as strings ("user_name", "password",
// "sql_role_name", "lc_ctype"), and "connect_timeout" (seconds, a number).
using ConnectionParams = std::vector<std::pair<std::string, std::string>>;

// Parses "name=value" lines; a line without "=" is a name with an empty value.
ConnectionParams parseConnectionParams(const std::vector<std::string>& lines);

struct DatabaseOptions {
    int dialect = 1;
    int pageSize = 8192;
    std::string defaultCharset = "WIN1251";
};

// An attachment to one database. Detaches on destruction.
class Attachment {
public:
    // The database name is handed to the client library unchanged. No login prompt exists.
    Attachment(ClientLibrary& lib, const std::string& database, const ConnectionParams& params, int dialect);
    // Creates a new database file and attaches to it.
    static Attachment create(ClientLibrary& lib, const std::string& database, const ConnectionParams& params,
                             const DatabaseOptions& options);
    ~Attachment();
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&&) = delete;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    void detach();
    // Deletes the database and ends the attachment; the only attachment to it must be this one.
    void drop();
    bool isAttached() const { return static_cast<bool>(m_handle); }

    // Runs a statement without parameters or result (DDL, SET GENERATOR ...).
    void executeImmediate(Transaction& tr, const std::string& sql);

    // Asks the call running on the attachment in another thread to fail with "operation was cancelled".
    // False when no call was running. An accepted request can outlive the call it was meant for and fail
    // the next one: once the other thread has left the engine, clearCancelRequest() drops it.
    bool cancelRunningCall();
    void clearCancelRequest();

    // Closes the client's side of a connection to a server at once: a call waiting in another thread for a
    // server that does not answer, and every later call, fail with the client library's error. The server
    // rolls back what was open. Never throws.
    void abort() noexcept;
    // Bounds the calls the calling thread makes over this attachment (one to a server): see CallLimit.
    void limitCalls(std::chrono::milliseconds limit);
    // Null when the calls are not bounded.
    CallLimit* callLimit() const { return m_limit.get(); }

    ClientLibrary& library() const { return *m_lib; }
    Firebird::IAttachment* handle() const { return m_handle.get(); }
    int dialect() const { return m_dialect; }

private:
    Attachment(ClientLibrary& lib, Firebird::IAttachment* handle, int dialect);

    ClientLibrary* m_lib;
    AttachmentHandle m_handle;
    int m_dialect;
    std::unique_ptr<CallLimit> m_limit;
};

} // namespace fb
