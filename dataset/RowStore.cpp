/*
 * Packs rows into append-only chunks and reads them back. planFor turns a statement's columns into
 * per-field offsets and a worst-case row size. pack and encode write a row (null bitmap, then only
 * the non-null values) into space from reserve, and then commit the bytes actually written. m_rows
 * lists pointers to the rows in order. Chunk buffers stay in place until clear, so a row pointer
 * stays valid as later rows are added, and replacing or erasing a row only changes the list,
 * leaving its old bytes in their chunk. Values have varying widths, so a read walks the bitmap and
 * the types to find a field.
 */
#include "dataset/RowStore.h"

#include "fbclient/FbStatement.h"

#include <cstring>

namespace {

// Small enough that a short result wastes little of its last chunk, large enough that a million rows
// take about a thousand allocations.
constexpr std::size_t kChunk = 64 << 10;

// memcpy keeps reads from the packed, unaligned row bytes well-defined; writeAt does the same for
// writes and returns the position just past the value.
template <typename T, typename Byte> T readAt(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> char* writeAt(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

} // namespace

RowStore::RowStore(std::vector<FieldType> types)
    : m_types(std::move(types))
    , m_bitmapBytes((m_types.size() + 7) / 8) {}

void RowStore::clear() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_chunks.clear();
    m_chunkSize = m_chunkUsed = m_bytesUsed = 0;
}

// Hands out room for bytes without using it. A new chunk starts when the current one lacks room,
// sized kChunk or the request if larger, so a row never straddles two chunks and the old chunk's
// tail goes unused. Example: with 65,500 of 65,536 bytes used and 100 asked, a fresh 64 KiB chunk
// begins.
char* RowStore::reserve(std::size_t bytes) {
    if (m_chunks.empty() || m_chunkUsed + bytes > m_chunkSize) {
        m_chunkSize = std::max(kChunk, bytes);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(m_chunkSize));
        m_chunkUsed = 0;
    }
    return m_chunks.back().get() + m_chunkUsed;
}

// Advances by the bytes really written, often fewer than reserved (trimmed text, NULL fields), so
// the next row starts right after this one.
void RowStore::commit(std::size_t bytes) {
    m_chunkUsed += bytes;
    m_bytesUsed += bytes;
}

// worstBytes is the bitmap plus 8 and the column's length for each mapped field, which is at least
// what pack writes for any layout (4 for integers, 2 plus at most the text, 8 for a blob id). A
// field mapped to -1 keeps layout Other, adds nothing and always reads as NULL.
RowStore::PackPlan RowStore::planFor(const fb::Statement& st, const std::vector<int>& columnOfField) const {
    PackPlan plan;
    plan.worstBytes = m_bitmapBytes;
    for (std::size_t f = 0; f < m_types.size(); ++f) {
        PackPlan::Field field;
        if (const int col = columnOfField[f]; col >= 0) {
            const fb::Column& c = st.columns()[static_cast<std::size_t>(col)];
            field = {fb::layoutOf(c), c.offset, c.nullOffset, c.length};
            // A value of a layout the field's type cannot hold is stored as NULL.
            const bool fits = m_types[f] == FieldType::Integer ? field.layout == fb::ValueLayout::Int16 ||
                                                                     field.layout == fb::ValueLayout::Int32 ||
                                                                     field.layout == fb::ValueLayout::Int64
                              : m_types[f] == FieldType::String
                                  ? field.layout == fb::ValueLayout::VaryingText ||
                                        field.layout == fb::ValueLayout::FixedText
                                  : field.layout == fb::ValueLayout::BlobId;
            if (!fits)
                field.layout = fb::ValueLayout::Other;
            plan.worstBytes += 8 + c.length;
        }
        plan.fields.push_back(field);
    }
    return plan;
}

// Reserves the plan's worst case and clears the bitmap. A field whose layout is Other, or whose
// null indicator (a short at nullOffset) is nonzero, only gets its bit set. Every other field is
// appended in field order at the widths fieldPtr expects.
const char* RowStore::pack(const unsigned char* row, const PackPlan& plan) {
    char* const start = reserve(plan.worstBytes);
    std::memset(start, 0, m_bitmapBytes);
    char* p = start + m_bitmapBytes;
    for (std::size_t f = 0; f < plan.fields.size(); ++f) {
        const PackPlan::Field& field = plan.fields[f];
        if (field.layout == fb::ValueLayout::Other || readAt<short>(row + field.nullOffset) != 0) {
            start[f / 8] = static_cast<char>(start[f / 8] | (1 << (f % 8)));
            continue;
        }
        const unsigned char* value = row + field.offset;
        switch (field.layout) {
        // Each integer layout is stored as a 4-byte int32, the width that fieldPtr skips and value
        // reads.
        case fb::ValueLayout::Int16:
            p = writeAt(p, static_cast<std::int32_t>(readAt<std::int16_t>(value)));
            break;
        case fb::ValueLayout::Int32:
            p = writeAt(p, readAt<std::int32_t>(value));
            break;
        case fb::ValueLayout::Int64:
            p = writeAt(p, static_cast<std::int32_t>(readAt<std::int64_t>(value)));
            break;
        case fb::ValueLayout::VaryingText:
        case fb::ValueLayout::FixedText: {
            const bool varying = field.layout == fb::ValueLayout::VaryingText;
            // Varying text starts with a 2-byte length before its bytes, while fixed text fills
            // field.length bytes. Both drop trailing blanks, so CHAR(10) 'ab' is stored as length
            // 2 and "ab".
            const std::string_view text =
                trimTrailingBlanks({reinterpret_cast<const char*>(value + (varying ? 2 : 0)),
                                    varying ? readAt<std::uint16_t>(value) : field.length});
            p = writeAt(p, static_cast<std::uint16_t>(text.size()));
            std::memcpy(p, text.data(), text.size());
            p += text.size();
            break;
        }
        case fb::ValueLayout::BlobId:
            std::memcpy(p, value, 8);
            p += 8;
            break;
        case fb::ValueLayout::Other:
            break;
        }
    }
    commit(static_cast<std::size_t>(p - start));
    return start;
}

// Computes the exact room this row can need: 2 plus the size for each string, 8 for anything else,
// NULLs included. The variant alternative decides what is written, while reading goes by m_types,
// so values must follow the field types and have one entry per field.
const char* RowStore::encode(const std::vector<CellValue>& values) {
    std::size_t need = m_bitmapBytes;
    for (const auto& v : values) {
        if (auto* s = std::get_if<std::string>(&v))
            need += 2 + s->size();
        else
            need += 8;
    }
    char* const start = reserve(need);
    std::memset(start, 0, m_bitmapBytes);
    char* p = start + m_bitmapBytes;
    for (std::size_t f = 0; f < m_types.size(); ++f) {
        const CellValue& v = values[f];
        const auto* blob = std::get_if<BlobValue>(&v);
        // A blob without an id is stored as NULL, like an empty value.
        if (std::holds_alternative<std::monostate>(v) || (blob && !blob->id)) {
            start[f / 8] = static_cast<char>(start[f / 8] | (1 << (f % 8)));
            continue;
        }
        if (auto* n = std::get_if<std::int32_t>(&v)) {
            p = writeAt(p, *n);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            const std::string_view text = trimTrailingBlanks(*s);
            p = writeAt(p, static_cast<std::uint16_t>(text.size()));
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        } else {
            p = writeAt(p, *blob->id);
        }
    }
    commit(static_cast<std::size_t>(p - start));
    return start;
}

void RowStore::setSource(const fb::Statement& st, const std::vector<int>& columnOfField) {
    m_plan = planFor(st, columnOfField);
}

void RowStore::appendFrom(const fb::Statement& st) {
    m_rows.push_back(pack(st.row()));
}

// Lists rows already packed, for example on a reading thread, by pointer without copying their
// bytes.
void RowStore::adopt(const std::vector<const char*>& rows) {
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
}

// Builds a plan from this statement instead of m_plan, since the row may come from a different
// statement than the source; the old row's bytes stay in their chunk.
void RowStore::replaceFrom(int row, const fb::Statement& st, const std::vector<int>& columnOfField) {
    m_rows.at(static_cast<std::size_t>(row)) = pack(st.row(), planFor(st, columnOfField));
}

// row must lie in 0..size(); unlike replace, insert and erase do no bounds check.
void RowStore::insert(int row, const std::vector<CellValue>& values) {
    m_rows.insert(m_rows.begin() + row, encode(values));
}

void RowStore::replace(int row, const std::vector<CellValue>& values) {
    m_rows.at(static_cast<std::size_t>(row)) = encode(values);
}

void RowStore::erase(int row) {
    m_rows.erase(m_rows.begin() + row);
}

// Finds a field by skipping the non-null fields before it: 4 bytes per Integer, 2 plus the stored
// length per String, 8 per Blob. Example: with an Integer, the String "abc" and a Blob, none NULL,
// field 2 starts at bitmap + 4 + 5.
const char* RowStore::fieldPtr(const char* row, int field) const {
    const char* p = row + m_bitmapBytes;
    for (int f = 0; f < field; ++f) {
        if (row[f / 8] & (1 << (f % 8)))
            continue;
        switch (m_types[static_cast<std::size_t>(f)]) {
        case FieldType::Integer:
            p += 4;
            break;
        case FieldType::String:
            p += 2 + readAt<std::uint16_t>(p);
            break;
        case FieldType::Blob:
            p += 8;
            break;
        }
    }
    return p;
}

// Tests bit field%8 of byte field/8. at() rejects a bad row index, but field is not checked.
bool RowStore::isNull(int row, int field) const {
    const char* r = m_rows.at(static_cast<std::size_t>(row));
    return r[field / 8] & (1 << (field % 8));
}

// A string is copied out of the chunk; a blob comes back carrying only its id.
CellValue RowStore::value(int row, int field) const {
    if (isNull(row, field))
        return std::monostate{};
    const char* p = fieldPtr(m_rows[static_cast<std::size_t>(row)], field);
    switch (m_types[static_cast<std::size_t>(field)]) {
    case FieldType::Integer:
        return readAt<std::int32_t>(p);
    case FieldType::String:
        return std::string(p + 2, readAt<std::uint16_t>(p));
    case FieldType::Blob:
        return BlobValue{readAt<fb::BlobId>(p), std::nullopt};
    }
    return std::monostate{};
}

std::vector<CellValue> RowStore::values(int row) const {
    std::vector<CellValue> out;
    out.reserve(m_types.size());
    for (int f = 0; f < static_cast<int>(m_types.size()); ++f)
        out.push_back(value(row, f));
    return out;
}
