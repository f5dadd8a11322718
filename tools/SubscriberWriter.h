#pragma once

#include "tools/SubscriberGenerator.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

namespace tools {

// Inserts subscribers with keys following GEN_PID through one prepared statement, committing
// every few rows so a large fill does not keep one huge transaction open.
class SubscriberWriter {
public:
    SubscriberWriter(fb::Attachment& att, int commitEvery);
    // Rows added since the last commit are rolled back.
    ~SubscriberWriter();
    SubscriberWriter(const SubscriberWriter&) = delete;
    SubscriberWriter& operator=(const SubscriberWriter&) = delete;

    // Returns the key given to the row.
    std::int32_t add(const Subscriber& s);
    // Rolls back the rows added since the last commit; finish() then keeps the committed ones.
    void dropUncommitted();
    // Commits and moves GEN_PID to the last key, so the programs continue after it.
    void finish();
    // Rows committed so far.
    int committed() const { return m_committed; }

private:
    void commit();

    fb::Attachment& m_att;
    std::unique_ptr<fb::Transaction> m_tr;
    std::unique_ptr<fb::Statement> m_insert;
    std::int32_t m_lastPid = 0;
    int m_commitEvery;
    int m_uncommitted = 0;
    int m_committed = 0;
};

} // namespace tools
