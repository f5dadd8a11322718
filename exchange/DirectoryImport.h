#pragma once

#include "exchange/ImportFile.h"
#include "exchange/Subscriber.h"

#include <QString>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace fb {
class Attachment;
}

namespace exchange {

// A row whose phone and name equal a subscriber's already in the directory, or an earlier row's of the file.
enum class Duplicates { Skip, Add, Update };

struct ImportOptions {
    Duplicates duplicates = Duplicates::Skip;
    bool cutValues = false;   // values that do not fit are cut to fit; else their rows are rejected
    bool splitAddress = true; // an address column fills street, house and flat where they are empty
    bool withGroups = true;   // the district program neither shows nor changes the groups
    bool withPhoto = true;
};

// A record brought to the directory's rules, with what did not fit.
struct PreparedRow {
    qint64 line = 0;
    QString text;
    Subscriber subscriber;
    QStringList problems; // why the row is rejected (nothing when the values were cut)
    int cutValues = 0;
    bool empty = false; // nothing to store at all
};
PreparedRow prepareRow(SourceRecord record, const ImportOptions& options);

enum class RowOutcome { Added, Updated, DuplicateSkipped, Rejected, Empty };

struct RejectedRow {
    qint64 line = 0;
    QString reason;
    QString text;
};

struct ImportSummary {
    qint64 added = 0;
    qint64 updated = 0;
    qint64 duplicatesSkipped = 0;
    qint64 rejected = 0;
    qint64 cutRows = 0; // rows stored with a value cut to fit
    qint64 empty = 0;
    std::vector<RejectedRow> rejects; // the first kMaxListed
    std::vector<std::pair<PreparedRow, RowOutcome>> preview;
    bool stored = false;

    static constexpr std::size_t kMaxListed = 10000;
};

// The rejected records as a file for the user to mend: each record's text as it stood, after a comment line
// with its line and reason ("# строка 12: ...").
QString rejectedText(const ImportSummary& summary);

// Thrown when the progress callback asks to stop: nothing was stored.
class ImportCancelled : public ExchangeError {
public:
    ImportCancelled()
        : ExchangeError(QStringLiteral("Импорт отменён, справочник не изменён.")) {}
};

// Brings records into the directory in one transaction: all of them or none. New subscribers get their keys
// from GEN_PID, as a new row of the grid does.
class DirectoryImport {
public:
    DirectoryImport(fb::Attachment& attachment, ImportOptions options);

    // Reads every record and sorts it (new, duplicate, rejected); with store, writes it, committing at the
    // end. progress gets the source's position now and then; false stops the import (ImportCancelled). Any
    // error rolls back.
    ImportSummary run(RecordSource& source, bool store, const std::function<bool(qint64)>& progress = {},
                      std::size_t previewRows = 20);

private:
    fb::Attachment& m_att;
    ImportOptions m_options;
};

} // namespace exchange
