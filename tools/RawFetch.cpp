/*
 * Runs one SQL text through Firebird's object API and hands each fetched row's raw message to a
 * callback. fetchEach is the shared path: it prepares the statement, lets the caller read the
 * output layout, sizes one buffer to the message length, opens a cursor and fetches into that
 * buffer. run, fetchOnly and fetchStructs differ only in their callbacks. One status wrapper
 * serves every call, and check() throws after any step that left an error in it.
 */
#include "tools/RawFetch.h"

#include "fbclient/FbError.h"

#include <firebird/Interface.h>

#include <cstdint>
#include <cstring>

namespace tools {

namespace {

// Column positions in the expected result, in select order. run demands exactly kColumns (12)
// columns.
enum Col : unsigned {
    Pid,
    Phone,
    Fio,
    Street,
    House,
    Flat,
    Notes,
    Drugi,
    Rabota,
    Rodichi,
    Ucheba,
    Foto,
    kColumns
};

struct Release {
    void operator()(Firebird::IReferenceCounted* p) const { p->release(); }
};

// memcpy copies the value from any offset, aligned or not.
template <typename T> T readAt(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

RawFetch::RawFetch(Firebird::IMaster* master, Firebird::IAttachment* att, Firebird::ITransaction* tr)
    : m_util(master->getUtilInterface())
    , m_att(att)
    , m_tr(tr)
    , m_rawStatus(master->getStatus())
    , m_status(std::make_unique<Firebird::CheckStatusWrapper>(m_rawStatus)) {}

RawFetch::~RawFetch() {
    m_rawStatus->dispose();
}

void RawFetch::check() {
    if (m_status->getState() & Firebird::IStatus::STATE_ERRORS)
        fb::throwIfFailed(m_rawStatus, m_util);
}

std::vector<RawRow> RawFetch::run(const std::string& sql) {
    Firebird::CheckStatusWrapper* st = m_status.get();
    // layout fills these before the first row is read; the row callback only reads them.
    unsigned offset[kColumns], nullOffset[kColumns];
    auto layout = [&](Firebird::IMessageMetadata* meta) {
        if (meta->getCount(st) != kColumns)
            throw fb::Error("unexpected column count");
        for (unsigned c = 0; c < kColumns; ++c) {
            offset[c] = meta->getOffset(st, c);
            nullOffset[c] = meta->getNullOffset(st, c);
        }
        check();
    };

    std::vector<RawRow> rows;
    fetchEach(sql, layout, [&](const std::vector<unsigned char>& message) {
        const unsigned char* const b = message.data();
        auto isNull = [&](unsigned c) { return readAt<std::int16_t>(b + nullOffset[c]) != 0; };
        // A text column is read as a 16-bit byte count followed by that many bytes. A NULL column
        // gives an empty string.
        auto text = [&](unsigned c) {
            return isNull(c) ? std::string()
                             : std::string(reinterpret_cast<const char*>(b + offset[c] + 2),
                                           readAt<std::uint16_t>(b + offset[c]));
        };
        // A NULL integer reads as 0. For the photo, only whether it is NULL is kept.
        auto integer = [&](unsigned c) { return isNull(c) ? 0 : readAt<std::int32_t>(b + offset[c]); };
        rows.push_back(RawRow{integer(Pid),
                              text(Phone),
                              text(Fio),
                              text(Street),
                              text(House),
                              text(Flat),
                              text(Notes),
                              {integer(Drugi), integer(Rabota), integer(Rodichi), integer(Ucheba)},
                              !isNull(Foto)});
    });
    return rows;
}

template <typename OnLayout, typename OnRow>
int RawFetch::fetchEach(const std::string& sql, OnLayout&& onLayout, OnRow&& onRow) {
    Firebird::CheckStatusWrapper* st = m_status.get();
    auto failed = [st] { return (st->getState() & Firebird::IStatus::STATE_ERRORS) != 0; };
    // A successful free ends the statement's reference. When free fails, the reference is released
    // here instead.
    auto freeStatement = [st, failed](Firebird::IStatement* s) {
        s->free(st);
        if (failed())
            s->release();
    };
    auto closeCursor = [st, failed](Firebird::IResultSet* r) {
        r->close(st);
        if (failed())
            r->release();
    };
    std::unique_ptr<Firebird::IStatement, decltype(freeStatement)> stmt(
        m_att->prepare(st, m_tr, 0, sql.c_str(), 1, Firebird::IStatement::PREPARE_PREFETCH_METADATA),
        freeStatement);
    check();
    std::unique_ptr<Firebird::IMessageMetadata, Release> meta(stmt->getOutputMetadata(st));
    check();
    onLayout(meta.get());
    // One buffer is reused for every row. onRow sees it only until the next fetchNext overwrites
    // it, so callbacks must copy whatever they keep.
    std::vector<unsigned char> buffer(meta->getMessageLength(st));
    check();
    int rows = 0;
    {
        std::unique_ptr<Firebird::IResultSet, decltype(closeCursor)> cursor(
            stmt->openCursor(st, m_tr, nullptr, nullptr, meta.get(), 0), closeCursor);
        check();
        while (cursor->fetchNext(st, buffer.data()) == Firebird::IStatus::RESULT_OK) {
            onRow(buffer);
            ++rows;
        }
        // fetchNext stops on end of data and on error alike; this check tells the two apart by
        // throwing on an error.
        check();
    }
    return rows;
}

int RawFetch::fetchOnly(const std::string& sql) {
    return fetchEach(
        sql, [](Firebird::IMessageMetadata*) {}, [](const std::vector<unsigned char>&) {});
}

int RawFetch::fetchStructs(const std::string& sql, std::vector<unsigned char>& into) {
    return fetchEach(
        sql, [](Firebird::IMessageMetadata*) {},
        [&into](const std::vector<unsigned char>& message) {
            // Messages sit back to back, so row n starts at n times the message length.
            into.insert(into.end(), message.begin(), message.end());
        });
}

} // namespace tools
