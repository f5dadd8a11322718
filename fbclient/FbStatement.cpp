/*
 * Statement prepares SQL on an attachment. It uses the input metadata to size the parameter list
 * and turns the output metadata into Column records, each giving its value's and null indicator's
 * offsets in one row buffer. Before execute or openCursor, buildInputMetadata describes the
 * parameters as they are held and writes them into a fresh message. fetch fills the shared row
 * buffer, which the getters decode by column offset. layoutOf and Column::kind classify columns
 * from the same metadata.
 */
#include "fbclient/FbStatement.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatus.h"
#include "fbclient/FbTransaction.h"

namespace fb {

namespace {

// memcpy reads a value at any byte offset of a message buffer, with no alignment required.
template <typename T> T readAt(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void writeAt(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace

ColumnKind Column::kind() const {
    switch (sqlType) {
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        // Scaled integers count as Other: a SQL_INT64 with scale -2 is not Integer.
        return scale == 0 ? ColumnKind::Integer : ColumnKind::Other;
    case SQL_TEXT:
    case SQL_VARYING:
        return ColumnKind::Text;
    case SQL_BLOB:
        return ColumnKind::Blob;
    default:
        return ColumnKind::Other;
    }
}

std::string Column::typeName() const {
    switch (sqlType) {
    case SQL_LONG:
        // A nonzero scale turns every integer type into BCD; for blobs, sub-type 1 is named Memo
        // and every other sub-type Blob.
        return scale == 0 ? "Integer" : "BCD";
    case SQL_SHORT:
        return scale == 0 ? "SmallInt" : "BCD";
    case SQL_INT64:
        return scale == 0 ? "LargeInt" : "BCD";
    case SQL_TEXT:
    case SQL_VARYING:
        return "String";
    case SQL_BLOB:
        return subType == 1 ? "Memo" : "Blob";
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return "Float";
    case SQL_TIMESTAMP:
        return "DateTime";
    case SQL_TYPE_DATE:
        return "Date";
    case SQL_TYPE_TIME:
        return "Time";
    case SQL_BOOLEAN:
        return "Boolean";
    default:
        return "Unknown";
    }
}

Statement::Statement(Attachment& att, Transaction& tr, std::string_view sql)
    : m_att(&att)
    , m_handle(att.library())
    , m_inMeta(att.library())
    , m_outMeta(att.library())
    , m_cursor(att.library()) {
    ClientLibrary& lib = att.library();
    const CallLimit::Call call(att.callLimit());
    Status st(lib);
    // A string_view need not end in a null character, so the SQL is copied into a string for
    // prepare.
    const std::string text(sql);
    // A failure on the way leaves the handles taken so far to the members.
    m_handle.reset(att.handle()->prepare(st.get(), tr.handle(), 0, text.c_str(),
                                         static_cast<unsigned>(att.dialect()),
                                         Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    st.check();

    m_inMeta.reset(m_handle->getInputMetadata(st.get()));
    st.check();
    // Every parameter starts as std::monostate, the variant's first alternative, which is sent as
    // NULL.
    m_params.resize(m_inMeta->getCount(st.get()));
    st.check();

    m_outMeta.reset(m_handle->getOutputMetadata(st.get()));
    st.check();
    const unsigned count = m_outMeta->getCount(st.get());
    st.check();
    m_columns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        Column& c = m_columns[i];
        c.alias = m_outMeta->getAlias(st.get(), i);
        c.field = m_outMeta->getField(st.get(), i);
        c.relation = m_outMeta->getRelation(st.get(), i);
        // Clearing the low bit drops nullability: a type arriving as SQL_VARYING + 1 is stored as
        // SQL_VARYING.
        c.sqlType = m_outMeta->getType(st.get(), i) & ~1u;
        c.subType = m_outMeta->getSubType(st.get(), i);
        c.scale = m_outMeta->getScale(st.get(), i);
        c.length = m_outMeta->getLength(st.get(), i);
        c.charset = m_outMeta->getCharSet(st.get(), i);
        c.offset = m_outMeta->getOffset(st.get(), i);
        c.nullOffset = m_outMeta->getNullOffset(st.get(), i);
        st.check();
    }
    // One zeroed buffer of the output message length receives every fetched row, and the column
    // offsets index into it.
    m_row.assign(m_outMeta->getMessageLength(st.get()), 0);
    st.check();
}

Statement::~Statement() {
    // A result set must go before its statement.
    const CallLimit::Call call(m_att->callLimit());
    m_cursor.reset();
    m_handle.reset();
}

void Statement::clearParams() {
    // The parameter count stays as prepared; every value becomes NULL.
    for (auto& p : m_params)
        p = std::monostate{};
}

MetadataHandle Statement::buildInputMetadata(std::vector<unsigned char>& buffer) {
    ClientLibrary& lib = m_att->library();
    Status st(lib);
    if (m_params.empty()) {
        // With no parameters the statement's own input metadata is returned, and addRef gives the
        // returned handle its own reference.
        m_inMeta->addRef();
        MetadataHandle same(lib, m_inMeta.get());
        buffer.assign(m_inMeta->getMessageLength(st.get()), 0);
        st.check();
        return same;
    }

    // The message describes the values as we hold them; the engine converts to the column types.
    MetadataBuilderHandle builder(lib, m_inMeta->getBuilder(st.get()));
    st.check();
    for (unsigned i = 0; i < m_params.size(); ++i) {
        const ParamValue& v = m_params[i];
        if (std::holds_alternative<std::int32_t>(v)) {
            // A type code plus 1 is its nullable variant, so every parameter can carry a NULL
            // indicator.
            builder->setType(st.get(), i, SQL_LONG + 1);
            builder->setLength(st.get(), i, sizeof(std::int32_t));
            builder->setScale(st.get(), i, 0);
        } else if (auto* text = std::get_if<std::string>(&v)) {
            builder->setType(st.get(), i, SQL_VARYING + 1);
            // An empty string still declares length 1; the written length prefix of 0 says how
            // much of it is used.
            builder->setLength(st.get(), i, static_cast<unsigned>(std::max<std::size_t>(text->size(), 1)));
        } else if (std::holds_alternative<BlobId>(v)) {
            builder->setType(st.get(), i, SQL_BLOB + 1);
            builder->setLength(st.get(), i, sizeof(ISC_QUAD));
        } else {
            // A NULL parameter keeps the prepared type, only with the nullable bit set.
            const unsigned type = m_inMeta->getType(st.get(), i);
            builder->setType(st.get(), i, type | 1u);
        }
        st.check();
    }
    MetadataHandle meta(lib, builder->getMetadata(st.get()));
    st.check();

    buffer.assign(meta->getMessageLength(st.get()), 0);
    st.check();
    for (unsigned i = 0; i < m_params.size(); ++i) {
        const ParamValue& v = m_params[i];
        unsigned char* nullPtr = buffer.data() + meta->getNullOffset(st.get(), i);
        unsigned char* valuePtr = buffer.data() + meta->getOffset(st.get(), i);
        st.check();
        if (std::holds_alternative<std::monostate>(v)) {
            // Indicator -1 marks NULL and 0 a present value; a NULL writes nothing else.
            writeAt<short>(nullPtr, -1);
            continue;
        }
        writeAt<short>(nullPtr, 0);
        if (auto* n = std::get_if<std::int32_t>(&v)) {
            writeAt(valuePtr, *n);
        } else if (auto* text = std::get_if<std::string>(&v)) {
            // Varying text is a two-byte length followed by the bytes: "abc" gives 3, then a, b
            // and c from offset 2.
            writeAt<std::uint16_t>(valuePtr, static_cast<std::uint16_t>(text->size()));
            std::memcpy(valuePtr + 2, text->data(), text->size());
        } else if (auto* blob = std::get_if<BlobId>(&v)) {
            std::memcpy(valuePtr, blob->bytes, sizeof blob->bytes);
        }
    }
    return meta;
}

std::uint64_t Statement::execute(Transaction& tr) {
    std::vector<unsigned char> in;
    const MetadataHandle inMeta = buildInputMetadata(in);
    const CallLimit::Call call(m_att->callLimit());
    Status st(m_att->library());
    m_handle->execute(st.get(), tr.handle(), inMeta.get(), in.data(), nullptr, nullptr);
    st.check();
    const std::uint64_t affected = m_handle->getAffectedRecords(st.get());
    st.check();
    return affected;
}

void Statement::openCursor(Transaction& tr) {
    closeCursor();
    std::vector<unsigned char> in;
    const MetadataHandle inMeta = buildInputMetadata(in);
    const CallLimit::Call call(m_att->callLimit());
    Status st(m_att->library());
    // Rows come back in m_outMeta's layout, the one recorded in m_columns.
    m_cursor.reset(m_handle->openCursor(st.get(), tr.handle(), inMeta.get(), in.data(), m_outMeta.get(), 0));
    st.check();
    // The cursor status is made on the first open only and reused by every later fetch.
    if (!m_cursorStatus)
        m_cursorStatus = std::make_unique<Status>(m_att->library());
}

bool Statement::fetch() {
    const CallLimit::Call call(m_att->callLimit());
    // This requires openCursor to have succeeded first; before that, m_cursorStatus is null.
    Status& st = *m_cursorStatus;
    const int rc = m_cursor->fetchNext(st.get(), m_row.data());
    st.check();
    // Any other result, such as no more data, reads as false.
    return rc == Firebird::IStatus::RESULT_OK;
}

void Statement::closeCursor() {
    const CallLimit::Call call(m_att->callLimit());
    m_cursor.close();
}

bool Statement::isNull(unsigned col) const {
    // at() throws for a column index out of range; a nonzero indicator means NULL.
    return readAt<short>(m_row.data() + m_columns.at(col).nullOffset) != 0;
}

std::int64_t Statement::getInt(unsigned col) const {
    const Column& c = m_columns.at(col);
    const unsigned char* p = m_row.data() + c.offset;
    // Scale is ignored: a SQL_SHORT with scale -2 holding 12345 returns 12345.
    switch (c.sqlType) {
    case SQL_SHORT:
        return readAt<std::int16_t>(p);
    case SQL_LONG:
        return readAt<std::int32_t>(p);
    case SQL_INT64:
        return readAt<std::int64_t>(p);
    default:
        throw Error("Column " + c.alias + " is not an integer");
    }
}

std::string_view Statement::getText(unsigned col) const {
    const Column& c = m_columns.at(col);
    const unsigned char* p = m_row.data() + c.offset;
    if (c.sqlType == SQL_VARYING)
        return {reinterpret_cast<const char*>(p + 2), readAt<std::uint16_t>(p)};
    if (c.sqlType == SQL_TEXT)
        return {reinterpret_cast<const char*>(p), c.length};
    throw Error("Column " + c.alias + " is not text");
}

BlobId Statement::getBlobId(unsigned col) const {
    const Column& c = m_columns.at(col);
    if (c.sqlType != SQL_BLOB)
        throw Error("Column " + c.alias + " is not a blob");
    BlobId id;
    std::memcpy(id.bytes, m_row.data() + c.offset, sizeof id.bytes);
    return id;
}

// Unlike kind(), this ignores scale: a scaled SQL_LONG is still Int32.
ValueLayout layoutOf(const Column& column) {
    switch (column.sqlType) {
    case SQL_SHORT:
        return ValueLayout::Int16;
    case SQL_LONG:
        return ValueLayout::Int32;
    case SQL_INT64:
        return ValueLayout::Int64;
    case SQL_VARYING:
        return ValueLayout::VaryingText;
    case SQL_TEXT:
        return ValueLayout::FixedText;
    case SQL_BLOB:
        return ValueLayout::BlobId;
    default:
        return ValueLayout::Other;
    }
}

std::int64_t queryInt(Attachment& att, Transaction& tr, std::string_view sql) {
    Statement stmt(att, tr, sql);
    stmt.openCursor(tr);
    // No row, or a statement with no columns, raises an error naming the SQL.
    if (!stmt.fetch() || stmt.columns().empty())
        throw Error("Statement returned no value: " + std::string(sql));
    const std::int64_t value = stmt.isNull(0) ? 0 : stmt.getInt(0);
    stmt.closeCursor();
    return value;
}

} // namespace fb
