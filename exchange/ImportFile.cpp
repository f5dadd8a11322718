/*
 * Opens a file of subscribers for import, decides whether it is CSV or vCard, and streams its
 * records. The ImportFile constructor reads a 64 KiB sample to find the encoding, any byte-order
 * mark, the format, the delimiter, whether there is a header and how many columns there are. From
 * these it builds the column-to-field mapping. records() opens the file again and returns a
 * CsvSource or VCardSource, which reads it in 256 KiB chunks from just past the byte-order mark
 * using what the constructor found.
 */
#include "exchange/ImportFile.h"

#include "exchange/CsvReader.h"
#include "exchange/VCard.h"

#include <QFileInfo>

#include <algorithm>

namespace exchange {

namespace {

constexpr qint64 kSampleBytes = 64 * 1024;
constexpr qint64 kChunkBytes = 256 * 1024;

std::unique_ptr<QFile> openFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw ExchangeError(QStringLiteral("Файл «%1» не найден.").arg(path));
    if (info.isDir())
        throw ExchangeError(QStringLiteral("«%1» — папка, а не файл.").arg(path));
    if (!info.isFile())
        throw ExchangeError(QStringLiteral("«%1» — не обычный файл.").arg(path));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("Файл «%1» не читается: %2").arg(path, file->errorString()));
    return file;
}

// Reads up to bytes; the result is shorter at the end of the file and empty once nothing is left.
std::string readChunk(QFile& file, qint64 bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    const qint64 got = file.read(out.data(), bytes);
    if (got < 0)
        throw ExchangeError(
            QStringLiteral("Ошибка чтения файла «%1»: %2").arg(file.fileName(), file.errorString()));
    out.resize(static_cast<std::size_t>(got));
    return out;
}

// Text files of subscribers hold no NUL bytes and few control characters.
bool looksBinary(std::string_view sample, Encoding encoding) {
    // UTF-16 holds a zero byte in every ASCII character, so the zero-byte test would reject every
    // such file.
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be)
        return false;
    std::size_t controls = 0;
    for (const char ch : sample) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0)
            return true;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x0C)
            ++controls;
    }
    // A single zero byte makes the sample binary at once. Otherwise it is binary when more than
    // one byte in twenty is a control character other than tab, LF, CR or form feed: in 1000
    // bytes, 51 such bytes give 1020 > 1000, while 50 do not.
    return controls * 20 > sample.size();
}

class CsvSource : public RecordSource {
public:
    // Members are initialized in declaration order, so m_file exists before m_reader's callback
    // can use it.
    CsvSource(const ImportFile& import, std::unique_ptr<QFile> file, int skip)
        : m_file(std::move(file))
        , m_decoder(import.encoding())
        , m_reader([this] { return more(); }, import.delimiter())
        , m_mapping(import.mapping())
        , m_skipHeader(import.hasHeader()) {
        // Reading starts after the byte-order mark.
        m_file->seek(skip);
    }

    bool next(SourceRecord& record) override {
        CsvRecord row;
        // The header record is read and dropped on the first call only.
        if (m_skipHeader) {
            m_skipHeader = false;
            if (!m_reader.next(row))
                return false;
        }
        if (!m_reader.next(row))
            return false;
        record = SourceRecord();
        record.line = row.line;
        record.text = row.text;
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            const Field f = i < static_cast<qsizetype>(m_mapping.size())
                                ? m_mapping[static_cast<std::size_t>(i)]
                                : Field::Ignore;
            // Cells mapped to Ignore are dropped silently; only a filled cell beyond the mapping
            // becomes a problem, naming its column counted from 1.
            if (f == Field::Ignore) {
                if (i >= static_cast<qsizetype>(m_mapping.size()) && !row.cells[i].trimmed().isEmpty())
                    record.problems << QStringLiteral("лишнее поле %1: «%2»").arg(i + 1).arg(row.cells[i]);
                continue;
            }
            if (f == Field::Photo)
                continue; // photos come only in vCards
            record.value(f) = row.cells[i];
        }
        return true;
    }

    // The byte position in the file; it runs ahead of the records returned, because the reader
    // takes whole chunks.
    qint64 position() const override { return m_file->pos(); }

private:
    QString more() {
        const std::string bytes = readChunk(*m_file, kChunkBytes);
        // An empty string tells CsvReader that the text has ended.
        return bytes.empty() ? QString() : m_decoder.decode(bytes);
    }

    std::unique_ptr<QFile> m_file;
    TextDecoder m_decoder;
    CsvReader m_reader;
    std::vector<Field> m_mapping;
    bool m_skipHeader;
};

class VCardSource : public RecordSource {
public:
    // The vCard reader is given raw byte chunks together with the encoding.
    VCardSource(const ImportFile& import, std::unique_ptr<QFile> file, int skip)
        : m_file(std::move(file))
        , m_reader([this] { return readChunk(*m_file, kChunkBytes); }, import.encoding()) {
        m_file->seek(skip);
    }
    bool next(SourceRecord& record) override { return m_reader.next(record); }
    qint64 position() const override { return m_file->pos(); }

private:
    std::unique_ptr<QFile> m_file;
    VCardReader m_reader;
};

} // namespace

// The column order assumed for a file without a header.
const std::vector<Field>& exportOrder() {
    static const std::vector<Field> order = {Field::Phone,     Field::Name,  Field::Street,  Field::House,
                                             Field::Flat,      Field::Notes, Field::Friends, Field::Work,
                                             Field::Relatives, Field::Study};
    return order;
}

// Without a header, columns take the fields of exportOrder by position, and those past its ten
// entries are ignored. With a header, each column takes the field its caption names; a column
// whose field is already taken by an earlier column, or that lies past the header, is ignored.
std::vector<Field> ImportFile::mappingFor(const QStringList& header, int columns, bool hasHeader) {
    std::vector<Field> mapping;
    if (!hasHeader) {
        for (int i = 0; i < columns; ++i)
            mapping.push_back(i < static_cast<int>(exportOrder().size())
                                  ? exportOrder()[static_cast<std::size_t>(i)]
                                  : Field::Ignore);
        return mapping;
    }
    for (int i = 0; i < columns; ++i) {
        const auto f = i < header.size() ? fieldOfHeader(header[i]) : std::nullopt;
        const bool taken = f && std::find(mapping.begin(), mapping.end(), *f) != mapping.end();
        mapping.push_back(f && !taken ? *f : Field::Ignore);
    }
    return mapping;
}

ImportFile::ImportFile(const QString& path, const ReadSettings& settings)
    : m_path(path) {
    auto file = openFile(path);
    m_size = file->size();
    const std::string sample = readChunk(*file, kSampleBytes);
    if (sample.empty())
        throw ExchangeError(QStringLiteral("Файл «%1» пуст.").arg(path));
    // The sample counts as the whole file when it is at least as long as the file's size.
    const bool whole = static_cast<qint64>(sample.size()) >= m_size;
    const EncodingGuess guess = detectEncoding(sample, whole);
    m_bomLength = guess.bomLength;
    // A given encoding overrides the guess, but the byte-order mark length still comes from the
    // guess and is still skipped.
    m_encoding = settings.encoding.value_or(guess.encoding);
    m_encodingGiven = settings.encoding.has_value();
    if (looksBinary(std::string_view(sample).substr(static_cast<std::size_t>(m_bomLength)), m_encoding))
        throw ExchangeError(QStringLiteral("Файл «%1» не текстовый: ни CSV, ни vCard.").arg(path));

    const QString text =
        decodeText(std::string_view(sample).substr(static_cast<std::size_t>(m_bomLength)), m_encoding);
    // The format is decided by the first 64 characters alone; a vCard needs no delimiter or
    // header.
    if (looksLikeVCard(text.left(64).toStdString())) {
        m_format = FileFormat::VCard;
        return;
    }
    m_delimiter = settings.delimiter.value_or(detectDelimiter(text, whole));
    // The first records: the width and whether the first is a header.
    CsvReader reader = CsvReader::over(text, m_delimiter);
    std::vector<QStringList> first;
    // Up to 50 records give the width and the header guess. A sample cut off mid-file may end
    // inside a quoted field, so that error is ignored unless the sample is the whole file.
    try {
        CsvRecord record;
        while (first.size() < 50 && reader.next(record))
            first.push_back(record.cells);
    } catch (const ExchangeError&) {
        if (whole)
            throw;
    }
    if (first.empty())
        throw ExchangeError(QStringLiteral("В файле «%1» нет ни одной записи.").arg(path));
    int named = 0;
    for (const QString& cell : first.front())
        named += fieldOfHeader(cell).has_value() ? 1 : 0;
    // Unless the settings say otherwise, a first record with at least one cell naming a known
    // field is taken as a header.
    m_header = settings.header.value_or(named > 0);
    if (m_header) {
        // The header says how many columns there are: more filled cells in a record are an error of that
        // record.
        m_headerCells = first.front();
        m_columnCount = static_cast<int>(m_headerCells.size());
    } else {
        // Without a header, the width is that of the widest of the first records.
        for (const QStringList& cells : first)
            m_columnCount = std::max(m_columnCount, static_cast<int>(cells.size()));
    }
    // m_firstRecords holds data records only, never the header.
    m_firstRecords.assign(first.begin() + (m_header ? 1 : 0), first.end());
    m_mapping =
        settings.mapping.empty() ? mappingFor(m_headerCells, m_columnCount, m_header) : settings.mapping;
    // A mapping from the settings that is shorter than the width is padded with Ignore, so every
    // column has an entry.
    if (static_cast<int>(m_mapping.size()) < m_columnCount)
        m_mapping.resize(static_cast<std::size_t>(m_columnCount), Field::Ignore);
}

std::unique_ptr<RecordSource> ImportFile::records() const {
    // Each call opens the file anew, so a dry run and a storing run can each read it from the
    // start.
    auto file = openFile(m_path);
    if (m_format == FileFormat::VCard)
        return std::make_unique<VCardSource>(*this, std::move(file), m_bomLength);
    return std::make_unique<CsvSource>(*this, std::move(file), m_bomLength);
}

} // namespace exchange
