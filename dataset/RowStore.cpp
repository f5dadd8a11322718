#include "dataset/RowStore.h"

#include "fbclient/FbStatement.h"

#include <cstring>

namespace {

// Small enough that a short result wastes little of its last chunk, large enough that a million rows
// take about a thousand allocations.
constexpr std::size_t kChunk = 64 << 10;

template <typename T> T readAt(const char* p) {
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

char* RowStore::reserve(std::size_t bytes) {
    if (m_chunks.empty() || m_chunkUsed + bytes > m_chunkSize) {
        m_chunkSize = std::max(kChunk, bytes);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(m_chunkSize));
        m_chunkUsed = 0;
    }
    return m_chunks.back().get() + m_chunkUsed;
}

void RowStore::commit(std::size_t bytes) {
    m_chunkUsed += bytes;
    m_bytesUsed += bytes;
}

const char* RowStore::pack(const fb::Statement& st, const std::vector<int>& columnOfField) {
    const auto& cols = st.columns();
    std::size_t worst = m_bitmapBytes;
    for (std::size_t f = 0; f < m_types.size(); ++f) {
        if (columnOfField[f] >= 0)
            worst += 8 + cols[static_cast<std::size_t>(columnOfField[f])].length;
    }
    char* const start = reserve(worst);
    std::memset(start, 0, m_bitmapBytes);
    char* p = start + m_bitmapBytes;
    for (std::size_t f = 0; f < m_types.size(); ++f) {
        const int col = columnOfField[f];
        if (col < 0 || st.isNull(static_cast<unsigned>(col))) {
            start[f / 8] = static_cast<char>(start[f / 8] | (1 << (f % 8)));
            continue;
        }
        const auto c = static_cast<unsigned>(col);
        switch (m_types[f]) {
        case FieldType::Integer:
            p = writeAt(p, static_cast<std::int32_t>(st.getInt(c)));
            break;
        case FieldType::String: {
            const std::string_view text = trimTrailingControls(st.getText(c));
            p = writeAt(p, static_cast<std::uint16_t>(text.size()));
            std::memcpy(p, text.data(), text.size());
            p += text.size();
            break;
        }
        case FieldType::Blob:
            p = writeAt(p, st.getBlobId(c));
            break;
        }
    }
    commit(static_cast<std::size_t>(p - start));
    return start;
}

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
        if (std::holds_alternative<std::monostate>(v) || (blob && !blob->id)) {
            start[f / 8] = static_cast<char>(start[f / 8] | (1 << (f % 8)));
            continue;
        }
        if (auto* n = std::get_if<std::int32_t>(&v)) {
            p = writeAt(p, *n);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            const std::string_view text = trimTrailingControls(*s);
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

void RowStore::appendFrom(const fb::Statement& st, const std::vector<int>& columnOfField) {
    m_rows.push_back(pack(st, columnOfField));
}

void RowStore::adopt(const std::vector<const char*>& rows) {
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
}

void RowStore::replaceFrom(int row, const fb::Statement& st, const std::vector<int>& columnOfField) {
    m_rows.at(static_cast<std::size_t>(row)) = pack(st, columnOfField);
}

void RowStore::insert(int row, const std::vector<CellValue>& values) {
    m_rows.insert(m_rows.begin() + row, encode(values));
}

void RowStore::replace(int row, const std::vector<CellValue>& values) {
    m_rows.at(static_cast<std::size_t>(row)) = encode(values);
}

void RowStore::erase(int row) {
    m_rows.erase(m_rows.begin() + row);
}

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

bool RowStore::isNull(int row, int field) const {
    const char* r = m_rows.at(static_cast<std::size_t>(row));
    return r[field / 8] & (1 << (field % 8));
}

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
