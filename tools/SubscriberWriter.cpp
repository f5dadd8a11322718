/*
 * Inserts generated subscribers into TSPR through one insert prepared in the constructor, giving
 * each row the next key counted locally from GEN_PID's value at start rather than drawing one from
 * the generator per row. Every m_commitEvery rows the open transaction is committed and replaced,
 * and later rows execute in the new one. dropUncommitted rolls back and hands the unused keys
 * back. finish writes the last key into GEN_PID and commits, so it must come after the final add.
 */
#include "tools/SubscriberWriter.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"

namespace tools {

namespace {

const std::vector<std::string> kWriteWords = {"write", "nowait", "concurrency"};

// An absent value becomes std::monostate, the ParamValue alternative this code uses for NULL.
fb::ParamValue text(const std::optional<std::string>& v) {
    if (v)
        return *v;
    return std::monostate{};
}

} // namespace

SubscriberWriter::SubscriberWriter(fb::Attachment& att, int commitEvery)
    : m_att(att)
    , m_tr(std::make_unique<fb::Transaction>(att, kWriteWords))
    , m_commitEvery(commitEvery) {
    // gen_id with increment 0 reads the generator without moving it: at 500 the first added row
    // gets 501.
    m_lastPid =
        static_cast<std::int32_t>(fb::queryInt(att, *m_tr, "SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"));
    m_insert = std::make_unique<fb::Statement>(
        att, *m_tr,
        "INSERT INTO TSPR (PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, "
        "UCHEBA, FOTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

SubscriberWriter::~SubscriberWriter() = default;

std::int32_t SubscriberWriter::add(const Subscriber& s) {
    fb::Statement& st = *m_insert;
    st.setInt(0, ++m_lastPid);
    st.setParam(1, text(s.phone));
    st.setParam(2, text(s.name));
    st.setParam(3, text(s.street));
    st.setParam(4, text(s.house));
    st.setParam(5, text(s.flat));
    st.setParam(6, text(s.notes));
    for (unsigned g = 0; g < 4; ++g)
        st.setInt(7 + g, s.groups[g]);
    if (s.photo)
        st.setBlob(11, fb::writeBlob(m_att, *m_tr, *s.photo));
    else
        st.setNull(11);
    st.execute(*m_tr);
    // With commitEvery 1000, the commit follows the 1000th row.
    if (++m_uncommitted >= m_commitEvery)
        commit();
    return m_lastPid;
}

void SubscriberWriter::commit() {
    m_tr->commit();
    // The prepared insert is kept and executes in whichever transaction m_tr holds next.
    m_tr = std::make_unique<fb::Transaction>(m_att, kWriteWords);
    m_committed += m_uncommitted;
    m_uncommitted = 0;
}

void SubscriberWriter::dropUncommitted() {
    m_tr->rollback();
    m_tr = std::make_unique<fb::Transaction>(m_att, kWriteWords);
    // Keys of the rolled-back rows are reused by the next add, and finish sets GEN_PID to the last
    // committed key.
    m_lastPid -= m_uncommitted;
    m_uncommitted = 0;
}

void SubscriberWriter::finish() {
    // The generator is set in the same transaction that commits the last rows.
    m_att.executeImmediate(*m_tr, "SET GENERATOR GEN_PID TO " + std::to_string(m_lastPid));
    m_tr->commit();
    m_committed += m_uncommitted;
    m_uncommitted = 0;
}

} // namespace tools
