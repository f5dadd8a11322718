#pragma once

#include "fbclient/FbBlob.h"
#include "fbclient/FbHandle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fb {

class Attachment;
class Transaction;
class Status;

enum class ColumnKind { Integer, Text, Blob, Other };

// One column of a statement's result, laid out in the row buffer by the database's metadata.
struct Column {
    std::string alias;
    std::string field;
    std::string relation;
    unsigned sqlType = 0; // SQL_* code without the nullable bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0; // bytes of the value (characters for single-byte character sets)
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    ColumnKind kind() const;
    // The kind as a dataset field type name: "Integer", "String", "Blob", "Float", ...
    std::string typeName() const;
};

using ParamValue = std::variant<std::monostate, std::int32_t, std::string, BlobId>;

// How a column's value lies in the row buffer: for code that decodes many rows straight from it.
enum class ValueLayout { Int16, Int32, Int64, VaryingText, FixedText, BlobId, Other };
ValueLayout layoutOf(const Column& column);

// A prepared statement (always in the attachment's dialect) with positional input parameters
// and, for a SELECT, one cursor at a time.
class Statement {
public:
    Statement(Attachment& att, Transaction& tr, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    unsigned paramCount() const { return static_cast<unsigned>(m_params.size()); }
    void setNull(unsigned index) { m_params.at(index) = std::monostate{}; }
    void setInt(unsigned index, std::int32_t value) { m_params.at(index) = value; }
    void setText(unsigned index, std::string bytes) { m_params.at(index) = std::move(bytes); }
    void setBlob(unsigned index, BlobId id) { m_params.at(index) = id; }
    void setParam(unsigned index, ParamValue value) { m_params.at(index) = std::move(value); }
    void clearParams();

    // Runs a statement that returns no cursor; the result is the number of rows it inserted,
    // updated or deleted.
    std::uint64_t execute(Transaction& tr);

    // Cursor over the result of a SELECT.
    void openCursor(Transaction& tr);
    bool fetch(); // false past the last row
    void closeCursor();
    bool hasCursor() const { return static_cast<bool>(m_cursor); }

    const std::vector<Column>& columns() const { return m_columns; }
    const unsigned char* row() const { return m_row.data(); }
    bool isNull(unsigned col) const;
    std::int64_t getInt(unsigned col) const;
    std::string_view getText(unsigned col) const;
    BlobId getBlobId(unsigned col) const;

    Attachment& attachment() const { return *m_att; }

private:
    MetadataHandle buildInputMetadata(std::vector<unsigned char>& buffer);

    Attachment* m_att;
    // Members end in reverse order: the result set before its statement.
    StatementHandle m_handle;
    MetadataHandle m_inMeta;
    MetadataHandle m_outMeta;
    ResultSetHandle m_cursor;
    std::unique_ptr<Status> m_cursorStatus; // one status per cursor: fetching allocates nothing
    std::vector<ParamValue> m_params;
    std::vector<Column> m_columns;
    std::vector<unsigned char> m_row;
};

// Runs a statement that yields one integer (a generator value, a count).
std::int64_t queryInt(Attachment& att, Transaction& tr, std::string_view sql);

} // namespace fb
