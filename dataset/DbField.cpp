/*
 * Reads and writes one field of the dataset's current row by going through the dataset. Reads take
 * the row's value or cell from it. Writes hand it a pending value or blob content, which it
 * refuses unless editing. String text is encoded with Cp1251 before it is stored, and Integer text
 * is parsed.
 */
#include "dataset/DbField.h"

#include "dataset/Cp1251.h"
#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbTransaction.h"
#include "dataset/FbErrors.h"
#include "fbclient/FbBlob.h"

#include <QFile>

DbField::DbField(DbDataSet& dataSet, FieldDef def, int index)
    : m_dataSet(dataSet)
    , m_def(std::move(def))
    , m_index(index) {}

int DbField::fieldNo() const {
    return m_dataSet.columnNo(*this);
}

bool DbField::isNull() const {
    return m_dataSet.value(m_dataSet.currentRow(), *this).isNull();
}

QString DbField::asString() const {
    const QVariant v = m_dataSet.value(m_dataSet.currentRow(), *this);
    // A Blob reads its content rather than the grid value and maps each byte to one character as
    // Latin-1.
    if (m_def.type == FieldType::Blob)
        return v.isNull() ? QString() : QString::fromLatin1(asBytes());
    return v.isNull() ? QString() : v.toString();
}

int DbField::asInteger() const {
    const QVariant v = m_dataSet.value(m_dataSet.currentRow(), *this);
    if (v.isNull())
        return 0;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return n;
}

QByteArray DbField::asBytes() const {
    const CellValue v = m_dataSet.cellAt(m_dataSet.currentRow(), *this);
    const auto* blob = std::get_if<BlobValue>(&v);
    if (!blob)
        return {};
    // Content written into the pending row comes before the stored blob id, so an unposted write
    // reads back without a database read.
    if (blob->content)
        return QByteArray(blob->content->data(), static_cast<qsizetype>(blob->content->size()));
    if (!blob->id)
        return {};
    const std::string bytes = m_dataSet.readBlob(*blob->id);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void DbField::setAsString(const QString& text) {
    switch (m_def.type) {
    case FieldType::String:
        // An empty text becomes NULL only with emptyStrToNull; otherwise the empty text itself is
        // stored.
        if (text.isEmpty() && m_def.emptyStrToNull)
            m_dataSet.setPendingValue(m_index, std::monostate{});
        else
            m_dataSet.setPendingValue(m_index, Cp1251::encode(text));
        break;
    case FieldType::Integer: {
        // Blank or whitespace-only text makes an Integer NULL; " 12 " is trimmed and parses to 12,
        // while "12a" throws.
        if (text.trimmed().isEmpty()) {
            m_dataSet.setPendingValue(m_index, std::monostate{});
            break;
        }
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        m_dataSet.setPendingValue(m_index, static_cast<std::int32_t>(n));
        break;
    }
    case FieldType::Blob:
        // Blob text is stored as its UTF-8 bytes.
        m_dataSet.setPendingBlob(m_index, text.toStdString());
        break;
    }
}

void DbField::setAsInteger(int value) {
    // A String field stores the digits as text through setAsString; any other type is given the
    // integer itself.
    if (m_def.type == FieldType::String)
        setAsString(QString::number(value));
    else
        m_dataSet.setPendingValue(m_index, static_cast<std::int32_t>(value));
}

void DbField::setBytes(const QByteArray& content) {
    m_dataSet.setPendingBlob(m_index, content.toStdString());
}

void DbField::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // The whole file is read at once, so an empty file gives empty content and a NULL field.
    setBytes(file.readAll());
}

void DbField::clear() {
    m_dataSet.setPendingValue(m_index, std::monostate{});
}
