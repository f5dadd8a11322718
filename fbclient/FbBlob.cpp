#include "fbclient/FbBlob.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbTransaction.h"

#include <algorithm>

namespace fb {

namespace {

constexpr unsigned kSegment = 32768;

class BlobHandle {
public:
    BlobHandle(ClientLibrary& lib, Firebird::IBlob* h)
        : m_lib(lib)
        , m_handle(h) {}
    ~BlobHandle() {
        if (!m_handle)
            return;
        Status st(m_lib);
        m_handle->cancel(st.get());
        if (st.failed())
            m_handle->release();
    }
    BlobHandle(const BlobHandle&) = delete;
    BlobHandle& operator=(const BlobHandle&) = delete;
    Firebird::IBlob* get() const { return m_handle; }
    void close(Status& st) {
        m_handle->close(st.get());
        st.check();
        m_handle = nullptr;
    }

private:
    ClientLibrary& m_lib;
    Firebird::IBlob* m_handle;
};

} // namespace

std::string readBlob(Attachment& att, Transaction& tr, const BlobId& id) {
    ClientLibrary& lib = att.library();
    Status st(lib);
    ISC_QUAD quad;
    std::memcpy(&quad, id.bytes, sizeof quad);
    BlobHandle blob(lib, att.handle()->openBlob(st.get(), tr.handle(), &quad, 0, nullptr));
    st.check();

    std::string content;
    char buffer[kSegment];
    for (;;) {
        unsigned got = 0;
        const int rc = blob.get()->getSegment(st.get(), sizeof buffer, buffer, &got);
        st.check();
        if (rc == Firebird::IStatus::RESULT_NO_DATA)
            break;
        content.append(buffer, got);
    }
    blob.close(st);
    return content;
}

BlobId writeBlob(Attachment& att, Transaction& tr, std::string_view bytes) {
    ClientLibrary& lib = att.library();
    Status st(lib);
    ISC_QUAD quad;
    BlobHandle blob(lib, att.handle()->createBlob(st.get(), tr.handle(), &quad, 0, nullptr));
    st.check();
    for (std::size_t pos = 0; pos < bytes.size(); pos += kSegment) {
        const auto len = static_cast<unsigned>(std::min<std::size_t>(kSegment, bytes.size() - pos));
        blob.get()->putSegment(st.get(), len, bytes.data() + pos);
        st.check();
    }
    blob.close(st);
    BlobId id;
    std::memcpy(id.bytes, &quad, sizeof quad);
    return id;
}

} // namespace fb
