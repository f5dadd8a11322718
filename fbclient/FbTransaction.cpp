/*
 * Transaction maps each parameter word to its TPB tag through a fixed table, starts the
 * transaction on the attachment, and ends it by commit, commitRetaining or rollback. Each call on
 * the engine, including the handle release in the destructor, is made while an attachment
 * CallLimit::Call is held.
 */
#include "fbclient/FbTransaction.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbXpb.h"

#include <map>

namespace fb {

namespace {

unsigned char tpbTag(const std::string& word) {
    static const std::map<std::string, unsigned char> tags = {
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"wait", isc_tpb_wait},
        {"nowait", isc_tpb_nowait},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"read_committed", isc_tpb_read_committed},
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
    };
    auto it = tags.find(word);
    // An unknown word throws before anything is started; duplicate words are added twice.
    if (it == tags.end())
        throw Error("Unknown transaction parameter: " + word);
    return it->second;
}

} // namespace

Transaction::Transaction(Attachment& att, const std::vector<std::string>& words)
    : m_att(&att)
    , m_handle(att.library()) {
    ClientLibrary& lib = att.library();
    Xpb tpb(lib, Firebird::IXpbBuilder::TPB);
    // Tags go into the TPB in the order the words are given.
    for (const auto& w : words)
        tpb.addTag(tpbTag(w));
    const CallLimit::Call call(att.callLimit());
    Status st(lib);
    m_handle.reset(att.handle()->startTransaction(st.get(), tpb.length(), tpb.buffer()));
    st.check();
}

Transaction::~Transaction() {
    const CallLimit::Call call(m_att->callLimit());
    // After commit has forgotten the handle, this reset has nothing left to release.
    m_handle.reset();
}

void Transaction::commitRetaining() {
    const CallLimit::Call call(m_att->callLimit());
    Status st(m_att->library());
    m_handle->commitRetaining(st.get());
    st.check();
}

void Transaction::commit() {
    const CallLimit::Call call(m_att->callLimit());
    Status st(m_att->library());
    m_handle->commit(st.get());
    st.check();
    m_handle.forget(); // released by the successful commit
}

void Transaction::rollback() {
    const CallLimit::Call call(m_att->callLimit());
    m_handle.close();
}

} // namespace fb
