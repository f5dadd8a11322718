#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace fb {
class Attachment;
}

namespace exchange {

// "Excel": Windows-1251, ";" and CRLF, a Russian header, quotes only where needed; the same in UTF-8 with a
// byte-order mark and ","; vCard 3.0 (UTF-8).
enum class ExportFormat { Csv1251, CsvUtf8, VCard };

std::optional<ExportFormat> exportFormatFromName(const QString& name); // csv, csv-utf8, vcard
QString exportFormatCaption(ExportFormat format);
QString exportFormatSuffix(ExportFormat format); // "csv", "vcf"

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv1251;
    bool withGroups = true;
    bool withPhoto = true; // vCard only
};

// The statement every subscriber comes from, in the grid's first order.
inline const std::string kWholeDirectory = "SELECT * FROM TSPR ORDER BY FIO";

// Writes the rows of `select` (directory columns found by name, in the statement's order) to path in one
// snapshot of the directory. The file appears only when complete. progress gets the rows written now and
// then; false stops the export (ExchangeError), leaving no file. Returns the rows written.
qint64 exportSubscribers(fb::Attachment& attachment, const std::string& select, const QString& path,
                         const ExportOptions& options, const std::function<bool(qint64)>& progress = {});

} // namespace exchange
