#pragma once

#include "fbclient/FbHandle.h"

#include <string>
#include <vector>

namespace fb {

class Attachment;

// A started transaction. Parameter words: "read", "write", "wait", "nowait", "rec_version",
// "no_rec_version", "read_committed", "concurrency", "consistency".
// Rolls back on destruction when still active.
class Transaction {
public:
    Transaction(Attachment& att, const std::vector<std::string>& words);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return static_cast<bool>(m_handle); }
    // Commits and keeps the transaction open with a new context.
    void commitRetaining();
    void commit();
    void rollback();

    Attachment& attachment() const { return *m_att; }
    Firebird::ITransaction* handle() const { return m_handle.get(); }

private:
    Attachment* m_att;
    TransactionHandle m_handle;
};

} // namespace fb
