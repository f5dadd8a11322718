/*
 * Reads and writes blob contents over an attachment in segments of at most kSegment bytes, each
 * call bounded by the attachment's call limit. The 64-bit blob id is copied byte for byte between
 * BlobId and the library's ISC_QUAD.
 */
#include "fbclient/FbBlob.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbHandle.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbTransaction.h"

#include <algorithm>

namespace fb {

namespace {

// Segment size for both directions: 70000 bytes are written as 32768, 32768 and 4464.
constexpr unsigned kSegment = 32768;

// A finished blob is closed; a blob left unfinished by an error, or whose close failed, is cancelled by its
// handle.
void closeBlob(BlobHandle& blob, Status& st) {
    // The handle is forgotten only after a successful close; when close() throws, the handle still
    // owns the blob and cancels it.
    blob->close(st.get());
    st.check();
    blob.forget();
}

} // namespace

std::string readBlob(Attachment& att, Transaction& tr, const BlobId& id) {
    ClientLibrary& lib = att.library();
    const CallLimit::Call call(att.callLimit());
    Status st(lib);
    ISC_QUAD quad;
    std::memcpy(&quad, id.bytes, sizeof quad);
    BlobHandle blob(lib, att.handle()->openBlob(st.get(), tr.handle(), &quad, 0, nullptr));
    st.check();

    std::string content;
    char buffer[kSegment];
    for (;;) {
        unsigned got = 0;
        // check() comes before the test on rc, so an error throws instead of being taken for the
        // end; a segment may be shorter than the buffer, hence append by got.
        const int rc = blob->getSegment(st.get(), sizeof buffer, buffer, &got);
        st.check();
        if (rc == Firebird::IStatus::RESULT_NO_DATA)
            break;
        content.append(buffer, got);
    }
    closeBlob(blob, st);
    return content;
}

BlobId writeBlob(Attachment& att, Transaction& tr, std::string_view bytes) {
    ClientLibrary& lib = att.library();
    const CallLimit::Call call(att.callLimit());
    Status st(lib);
    ISC_QUAD quad;
    BlobHandle blob(lib, att.handle()->createBlob(st.get(), tr.handle(), &quad, 0, nullptr));
    st.check();
    // Empty input writes no segment, but a blob is still created and closed, and its id returned.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kSegment) {
        const auto len = static_cast<unsigned>(std::min<std::size_t>(kSegment, bytes.size() - pos));
        blob->putSegment(st.get(), len, bytes.data() + pos);
        st.check();
    }
    closeBlob(blob, st);
    BlobId id;
    std::memcpy(id.bytes, &quad, sizeof quad);
    return id;
}

} // namespace fb
