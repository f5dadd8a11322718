#pragma once
// The yardstick of the box-change benchmark: the least a program can do to hold a result in memory.

#include <memory>
#include <string>
#include <vector>

namespace Firebird {
class CheckStatusWrapper;
class IAttachment;
class IMessageMetadata;
class IMaster;
class IStatus;
class ITransaction;
class IUtil;
} // namespace Firebird

namespace tools {

struct RawRow {
    int pid;
    std::string phone, fio, street, house, flat, notes;
    int g[4];
    bool hasPhoto;
};

// Prepares a SELECT * FROM TSPR text on the object API, fetches every row and copies it into plain
// structs, with one status object for everything.
class RawFetch {
public:
    RawFetch(Firebird::IMaster* master, Firebird::IAttachment* att, Firebird::ITransaction* tr);
    ~RawFetch();
    RawFetch(const RawFetch&) = delete;
    RawFetch& operator=(const RawFetch&) = delete;

    // sql in Windows-1251 bytes.
    std::vector<RawRow> run(const std::string& sql);
    // Only fetches: every row lands in the one message buffer and is dropped. Returns the row count.
    int fetchOnly(const std::string& sql);
    // Every row's message, the engine's own fixed-layout struct, copied whole into one growing array;
    // nothing is converted and nothing allocated per row. Returns the row count.
    int fetchStructs(const std::string& sql, std::vector<unsigned char>& into);

private:
    void check();
    // Prepares sql, hands its output layout to onLayout, then calls onRow(message) for every fetched row.
    template <typename OnLayout, typename OnRow>
    int fetchEach(const std::string& sql, OnLayout&& onLayout, OnRow&& onRow);

    Firebird::IUtil* m_util;
    Firebird::IAttachment* m_att;
    Firebird::ITransaction* m_tr;
    Firebird::IStatus* m_rawStatus;
    std::unique_ptr<Firebird::CheckStatusWrapper> m_status;
};

} // namespace tools
