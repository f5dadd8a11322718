#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace fb {

class Attachment;
class Transaction;

// A blob id as the database hands it out (ISC_QUAD layout).
struct BlobId {
    unsigned char bytes[8] = {};
    bool operator==(const BlobId& o) const { return std::memcmp(bytes, o.bytes, 8) == 0; }
};

// Reads a whole blob, segment by segment.
std::string readBlob(Attachment& att, Transaction& tr, const BlobId& id);
// Writes bytes into a new blob in segments no larger than the engine allows.
BlobId writeBlob(Attachment& att, Transaction& tr, std::string_view bytes);

} // namespace fb
