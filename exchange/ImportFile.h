#pragma once

#include "exchange/Subscriber.h"
#include "exchange/TextEncoding.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace exchange {

enum class FileFormat { Csv, VCard };

// What the user or the command line said; anything not given is found in the file.
struct ReadSettings {
    std::optional<Encoding> encoding;
    std::optional<QChar> delimiter;
    std::optional<bool> header;
    std::vector<Field> mapping; // per column; empty: from the header, else the export's order
};

// Records of a file one at a time, from the start; position() is the bytes read so far.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual bool next(SourceRecord& record) = 0;
    virtual qint64 position() const = 0;
};

// A file of subscribers looked at before reading: format, encoding, delimiter, header and the columns'
// fields. Refuses what cannot be read with the reason: missing, a folder, not readable, empty, not text.
class ImportFile {
public:
    explicit ImportFile(const QString& path, const ReadSettings& settings = {});

    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }
    FileFormat format() const { return m_format; }
    Encoding encoding() const { return m_encoding; }
    bool encodingGiven() const { return m_encodingGiven; }
    QChar delimiter() const { return m_delimiter; }
    bool hasHeader() const { return m_header; }
    // CSV: the columns of the widest of the first records and the header's texts (empty without a header).
    int columnCount() const { return m_columnCount; }
    const QStringList& headerCells() const { return m_headerCells; }
    const std::vector<Field>& mapping() const { return m_mapping; }
    // CSV: the cells of the first records after the header, as read, for showing the columns.
    const std::vector<QStringList>& firstRecords() const { return m_firstRecords; }

    std::unique_ptr<RecordSource> records() const;

    // The columns' fields as the header names them (Ignore for the others; a field named twice counts once),
    // or, without a header, the export's order.
    static std::vector<Field> mappingFor(const QStringList& header, int columns, bool hasHeader);

private:
    QString m_path;
    qint64 m_size = 0;
    FileFormat m_format = FileFormat::Csv;
    Encoding m_encoding = Encoding::Utf8;
    bool m_encodingGiven = false;
    int m_bomLength = 0;
    QChar m_delimiter = QLatin1Char(';');
    bool m_header = false;
    int m_columnCount = 0;
    QStringList m_headerCells;
    std::vector<Field> m_mapping;
    std::vector<QStringList> m_firstRecords;
};

// The order of the export's columns, which a file without a header is read in.
const std::vector<Field>& exportOrder();

} // namespace exchange
