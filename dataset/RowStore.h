#pragma once
// Internal: the fetched rows of a dataset, packed one after another in large chunks.
//
// A row holds the declared fields only, in field order: a null bitmap, then per non-null field
// an int32 (Integer), a uint16 length and the bytes (String, trailing blanks dropped),
// or an 8-byte blob id (Blob). Memory per row is its data plus a few bytes and one pointer.

#include "dataset/CellValue.h"
#include "dataset/DbField.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class RowStore {
public:
    explicit RowStore(std::vector<FieldType> types);

    int size() const { return static_cast<int>(m_rows.size()); }
    void clear();

    // The statement whose rows are appended; columnOfField maps field index to column (-1: none).
    void setSource(const fb::Statement& st, const std::vector<int>& columnOfField);
    // Appends the source's current row.
    void appendFrom(const fb::Statement& st);
    // Packs the current row of a statement without listing it; adopt lists packed rows. A reading thread
    // may pack while another thread reads and adopts: packing touches only the chunks, reading and
    // adopting only the list and rows already packed. Nothing else may run meanwhile.
    const char* pack(const unsigned char* row) { return pack(row, m_plan); }
    void adopt(const std::vector<const char*>& rows);
    void replaceFrom(int row, const fb::Statement& st, const std::vector<int>& columnOfField);
    void insert(int row, const std::vector<CellValue>& values); // blobs must carry ids
    void replace(int row, const std::vector<CellValue>& values);
    void erase(int row);

    bool isNull(int row, int field) const;
    CellValue value(int row, int field) const;
    std::vector<CellValue> values(int row) const;

    std::size_t bytesUsed() const { return m_bytesUsed; }

private:
    // Where each field's value lies in a statement's row buffer.
    struct PackPlan {
        struct Field {
            fb::ValueLayout layout = fb::ValueLayout::Other; // Other: always NULL
            unsigned offset = 0, nullOffset = 0, length = 0;
        };
        std::vector<Field> fields;
        std::size_t worstBytes = 0;
    };
    PackPlan planFor(const fb::Statement& st, const std::vector<int>& columnOfField) const;
    const char* pack(const unsigned char* row, const PackPlan& plan);
    const char* encode(const std::vector<CellValue>& values);
    char* reserve(std::size_t bytes);
    void commit(std::size_t bytes);
    const char* fieldPtr(const char* row, int field) const;

    std::vector<FieldType> m_types;
    PackPlan m_plan;
    std::size_t m_bitmapBytes;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::size_t m_chunkSize = 0;
    std::size_t m_chunkUsed = 0;
    std::size_t m_bytesUsed = 0;
    std::vector<const char*> m_rows;
};

// Trailing blanks, which the database's comparisons ignore too: a value kept without them still
// matches the stored one exactly, so an update can be guarded by the value as read.
inline std::string_view trimTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Text as shown and read: trailing characters below code 33 dropped.
inline std::string_view trimTrailingControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 33)
        s.remove_suffix(1);
    return s;
}
