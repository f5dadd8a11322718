/*
 * Writes directory rows from a Firebird query to a file, as CSV in Windows-1251 or UTF-8, or as
 * vCards. exportSubscribers matches the statement's columns to fields by alias and builds the
 * output in a string buffer. The buffer is written out in batches through a QSaveFile, which is
 * committed only after the last row, so a failure or cancellation leaves no file. In CSV, the
 * database's Windows-1251 bytes are either copied as they are or converted byte by byte through a
 * table; vCards go through a Subscriber and writeVCard.
 */
#include "exchange/DirectoryExport.h"

#include "dataset/Cp1251.h"
#include "exchange/Subscriber.h"
#include "exchange/VCard.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"

#include <QSaveFile>

#include <array>
#include <vector>

namespace exchange {

namespace {

// Windows-1251 bytes straight to UTF-8, without a QString per value.
const std::array<std::string, 256>& utf8OfByte() {
    // Built once, on first use, by decoding each of the 256 byte values on its own; later calls
    // reuse the same table.
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            t[static_cast<std::size_t>(b)] = Cp1251::decode(std::string_view(&c, 1)).toStdString();
        }
        return t;
    }();
    return table;
}

// Appends one value, quoted only when it holds the delimiter, a quote, CR or LF, with inner quotes
// doubled: with ';', the bytes a;b"c become "a;b""c". With utf8, each byte from 0x80 up is
// replaced by its UTF-8 form, and lower bytes are copied unchanged.
void appendCsvField(std::string& out, std::string_view value, char delimiter, bool utf8) {
    const char special[] = {delimiter, '"', '\r', '\n'};
    const bool quote =
        value.find_first_of(std::string_view(special, sizeof special)) != std::string_view::npos;
    if (quote)
        out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        if (utf8 && static_cast<unsigned char>(c) >= 0x80)
            out += utf8OfByte()[static_cast<unsigned char>(c)];
        else
            out += c;
    }
    if (quote)
        out += '"';
}

} // namespace

std::optional<ExportFormat> exportFormatFromName(const QString& name) {
    // Surrounding spaces and case are ignored, so " CSV " gives Csv1251; an unknown name gives
    // nullopt.
    const QString n = name.trimmed().toLower();
    if (n == u"csv")
        return ExportFormat::Csv1251;
    if (n == u"csv-utf8")
        return ExportFormat::CsvUtf8;
    if (n == u"vcard" || n == u"vcf")
        return ExportFormat::VCard;
    return std::nullopt;
}

QString exportFormatCaption(ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv1251:
        return QStringLiteral("Excel (Windows-1251, ;)");
    case ExportFormat::CsvUtf8:
        return QStringLiteral("UTF-8 с меткой порядка байтов, ,");
    case ExportFormat::VCard:
        return QStringLiteral("vCard 3.0");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString exportFormatSuffix(ExportFormat format) {
    return format == ExportFormat::VCard ? QStringLiteral("vcf") : QStringLiteral("csv");
}

qint64 exportSubscribers(fb::Attachment& att, const std::string& select, const QString& path,
                         const ExportOptions& options, const std::function<bool(qint64)>& progress) {
    // QSaveFile writes to a temporary file and replaces the target only on commit; an uncommitted
    // file is discarded when the object goes away, which is why any exception below leaves no
    // file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExchangeError(QStringLiteral("Файл «%1» не записывается: %2").arg(path, file.errorString()));

    // A read-only concurrency transaction, so every row comes from one snapshot; with nowait, a
    // lock conflict fails at once instead of waiting.
    fb::Transaction tr(att, {"read", "concurrency", "nowait"});
    fb::Statement st(att, tr, select);
    // Fields are numbered with the text fields first, then the groups; without groups, only the
    // text fields are written.
    const int fields = options.withGroups ? kTextFields + kGroups : kTextFields;
    // A field whose column the statement lacks keeps -1 and is written empty.
    std::vector<int> column(static_cast<std::size_t>(fields), -1);
    int photoColumn = -1;
    for (std::size_t c = 0; c < st.columns().size(); ++c) {
        const std::string& name = st.columns()[c].alias;
        for (int f = 0; f < fields; ++f)
            if (name == columnOf(static_cast<Field>(f)))
                column[static_cast<std::size_t>(f)] = static_cast<int>(c);
        if (name == "FOTO")
            photoColumn = static_cast<int>(c);
    }
    const bool vcard = options.format == ExportFormat::VCard;
    const bool utf8 = options.format == ExportFormat::CsvUtf8;
    const char delimiter = utf8 ? ',' : ';';
    // A photo is written only for vCard, only when asked for, and only when the statement has a
    // FOTO column.
    const bool photo = vcard && options.withPhoto && photoColumn >= 0;

    std::string out;
    // Writes the whole buffer and empties it; a short write throws.
    const auto flush = [&] {
        if (file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
            throw ExchangeError(
                QStringLiteral("Ошибка записи в файл «%1»: %2").arg(path, file.errorString()));
        out.clear();
    };
    if (!vcard) {
        // The UTF-8 byte-order mark, written before the header.
        if (utf8)
            out += "\xEF\xBB\xBF";
        for (int f = 0; f < fields; ++f) {
            if (f > 0)
                out += delimiter;
            const QString caption = captionOf(static_cast<Field>(f));
            // Captions are already in the file's encoding here, so appendCsvField is told not to
            // convert them again.
            appendCsvField(out, utf8 ? caption.toStdString() : Cp1251::encode(caption), delimiter, false);
        }
        out += "\r\n";
    }

    qint64 rows = 0;
    st.openCursor(tr);
    while (st.fetch()) {
        if (vcard) {
            Subscriber s;
            for (int f = 0; f < fields; ++f) {
                const int c = column[static_cast<std::size_t>(f)];
                // An absent or NULL column leaves that Subscriber field unset.
                if (c < 0 || st.isNull(static_cast<unsigned>(c)))
                    continue;
                if (f < kTextFields)
                    s.texts[static_cast<std::size_t>(f)] =
                        Cp1251::decode(st.getText(static_cast<unsigned>(c)));
                else
                    s.groups[static_cast<std::size_t>(f - kTextFields)] =
                        static_cast<int>(st.getInt(static_cast<unsigned>(c)));
            }
            if (photo && !st.isNull(static_cast<unsigned>(photoColumn)))
                s.photo = QByteArray::fromStdString(
                    fb::readBlob(att, tr, st.getBlobId(static_cast<unsigned>(photoColumn))));
            out += writeVCard(s);
        } else {
            for (int f = 0; f < fields; ++f) {
                // The delimiter is written before the NULL check, so an empty cell still keeps
                // later values in their columns.
                if (f > 0)
                    out += delimiter;
                const int c = column[static_cast<std::size_t>(f)];
                if (c < 0 || st.isNull(static_cast<unsigned>(c)))
                    continue;
                // Text columns come as database bytes; group columns are written as plain
                // integers.
                if (f < kTextFields)
                    appendCsvField(out, st.getText(static_cast<unsigned>(c)), delimiter, utf8);
                else
                    out += std::to_string(st.getInt(static_cast<unsigned>(c)));
            }
            out += "\r\n";
        }
        ++rows;
        // The buffer is flushed once it passes 256 KiB, so memory stays bounded whatever the row
        // count.
        if (out.size() > 256 * 1024)
            flush();
        // Progress is asked only when rows & 255 is zero, that is at 256, 512 and so on; an export
        // of fewer than 256 rows never calls it.
        if (progress && (rows & 255) == 0 && !progress(rows))
            throw ExchangeError(QStringLiteral("Экспорт отменён, файл не записан."));
    }
    st.closeCursor();
    flush();
    // Only here does the file appear under path.
    if (!file.commit())
        throw ExchangeError(QStringLiteral("Ошибка записи в файл «%1»: %2").arg(path, file.errorString()));
    return rows;
}

} // namespace exchange
