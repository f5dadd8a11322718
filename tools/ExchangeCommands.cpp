/*
 * Runs the command-line exchange commands import, export and pdf against a directory database.
 * parseArgs turns the FILE argument and the options into ExchangeArgs and accepts each option only
 * for its own command. checkExchangeArguments runs the same parse so a bad command line is
 * rejected early. runExchangeCommand parses again, checks that a local database file exists and
 * attaches through DirectoryDatabase. Import writes rejected rows to err and totals to out; export
 * and pdf write their counts to out.
 */
#include "tools/ExchangeCommands.h"

#include "exchange/DirectoryExport.h"
#include "exchange/DirectoryImport.h"
#include "exchange/ImportFile.h"
#include "exchange/PhoneBook.h"
#include "fbclient/FbAttachment.h"
#include "tools/DirectorySchema.h"
#include "tools/Interruption.h"
#include "tools/ServerSetup.h"

#include <QDate>
#include <QGuiApplication>
#include <QString>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tools {

namespace {

// The parsed command line: the file to read or write, the import's read settings and options, and
// the export format. Fields a command does not use keep their defaults.
struct ExchangeArgs {
    std::string file;
    exchange::ReadSettings read;
    exchange::ImportOptions import;
    bool dryRun = false;
    exchange::ExportFormat format = exchange::ExportFormat::Csv1251;
};

ExchangeArgs parseArgs(const std::string& name, const std::vector<std::string>& args) {
    if (args.empty())
        throw std::invalid_argument("no FILE");
    ExchangeArgs out;
    out.file = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last falls through to the final else: "import
        // a.csv --encoding" fails with unexpected argument '--encoding'.
        const bool hasValue = i + 1 < args.size();
        if (name == "import" && a == "--encoding" && hasValue) {
            const auto e = exchange::encodingFromName(QString::fromStdString(args[++i]));
            if (!e)
                throw std::invalid_argument("unknown encoding '" + args[i] +
                                            "' (utf-8, utf-16le, utf-16be, cp1251, cp866, koi8-r)");
            out.read.encoding = *e;
        } else if (name == "import" && a == "--delimiter" && hasValue) {
            const std::string d = args[++i];
            if (d == ";" || d == ",")
                out.read.delimiter = QChar::fromLatin1(d[0]);
            else if (d == "tab" || d == "\t" || d == "\\t")
                out.read.delimiter = QLatin1Char('\t');
            else
                throw std::invalid_argument("--delimiter wants ';', ',' or tab, got '" + d + "'");
        } else if (name == "import" && a == "--duplicates" && hasValue) {
            const std::string d = args[++i];
            if (d == "skip")
                out.import.duplicates = exchange::Duplicates::Skip;
            else if (d == "add")
                out.import.duplicates = exchange::Duplicates::Add;
            else if (d == "update")
                out.import.duplicates = exchange::Duplicates::Update;
            else
                throw std::invalid_argument("--duplicates wants skip, add or update, got '" + d + "'");
        } else if (name == "import" && a == "--dry-run") {
            out.dryRun = true;
        } else if (name == "import" && a == "--cut") {
            out.import.cutValues = true;
        } else if (name == "export" && a == "--format" && hasValue) {
            const auto f = exchange::exportFormatFromName(QString::fromStdString(args[++i]));
            if (!f)
                throw std::invalid_argument("--format wants csv, csv-utf8 or vcard, got '" + args[i] + "'");
            out.format = *f;
        } else {
            throw std::invalid_argument("unexpected argument '" + a + "'");
        }
    }
    return out;
}

// Describes how the file was read, for the summary line: "vCard, " plus the encoding, or "CSV, ",
// the encoding and the delimiter, quoted or written as tab.
std::string encodingText(const exchange::ImportFile& file) {
    std::string text = exchange::encodingName(file.encoding()).toStdString();
    if (file.format() == exchange::FileFormat::VCard)
        return "vCard, " + text;
    const QChar d = file.delimiter();
    // Appended piece by piece: "'" + string makes GCC 12 at -O3 warn falsely (-Wrestrict).
    std::string out = "CSV, ";
    out += text;
    out += ", ";
    if (d == QLatin1Char('\t')) {
        out += "tab";
    } else {
        out += '\'';
        out += QString(d).toStdString();
        out += '\'';
    }
    return out;
}

} // namespace

bool isExchangeCommand(const std::string& name) {
    return name == "import" || name == "export" || name == "pdf";
}

void checkExchangeArguments(const std::string& name, const std::vector<std::string>& args) {
    // The result is discarded: only the exceptions matter, so a caller can reject bad arguments
    // before any work starts.
    parseArgs(name, args);
}

void runExchangeCommand(const std::string& name, const std::string& database,
                        const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const std::function<bool()>& stopRequested) {
    const ExchangeArgs a = parseArgs(name, args);
    const QString file = QString::fromLocal8Bit(a.file.c_str());
    // Server names are not paths, so only a local file is checked for existence.
    if (!isServerName(database) && !std::filesystem::exists(database))
        throw std::runtime_error(database + " does not exist");
    if (name == "import") {
        // The file is set up with its read settings before the database is attached.
        const exchange::ImportFile importFile(file, a.read);
        fb::Attachment att = DirectoryDatabase::attach(database);
        exchange::DirectoryImport import(att, a.import);
        const auto source = importFile.records();
        exchange::ImportSummary s;
        try {
            // The callback answers whether to go on; a stop surfaces as ImportCancelled and is
            // rethrown as Interrupted. The second argument tells run whether to store rows, false
            // on a dry run.
            s = import.run(*source, !a.dryRun, [&](qint64) { return !(stopRequested && stopRequested()); });
        } catch (const exchange::ImportCancelled&) {
            throw Interrupted(a.file + ": nothing was imported");
        }
        for (const exchange::RejectedRow& r : s.rejects)
            err << a.file << ':' << r.line << ": " << r.reason.toStdString() << '\n';
        // rejects may list fewer rows than were rejected; the rest are reported as one count, so
        // 120 rejected with 100 listed gives "20 more rejected".
        if (s.rejected > static_cast<qint64>(s.rejects.size()))
            err << a.file << ": " << s.rejected - static_cast<qint64>(s.rejects.size()) << " more rejected\n";
        out << a.file << " (" << encodingText(importFile) << "): " << s.added << " added, " << s.updated
            << " updated, " << s.duplicatesSkipped << " duplicates skipped, " << s.rejected << " rejected, "
            << s.cutRows << " cut" << (a.dryRun ? "; dry run, nothing stored" : "") << '\n';
        att.detach();
    } else if (name == "export") {
        fb::Attachment att = DirectoryDatabase::attach(database);
        exchange::ExportOptions options;
        options.format = a.format;
        // kWholeDirectory selects every subscriber; the return value is the number of rows
        // written.
        const qint64 rows = exchange::exportSubscribers(att, exchange::kWholeDirectory, file, options);
        out << a.file << ": " << rows << " subscribers ("
            << exchange::exportFormatCaption(a.format).toStdString() << ")\n";
        att.detach();
    } else {
        // Painting text needs the platform's fonts: a window system is not needed.
        std::unique_ptr<QGuiApplication> app;
        // A QGuiApplication is made only when the process has no Qt application yet, and it is
        // destroyed when this branch ends.
        if (!QCoreApplication::instance()) {
            // A platform already set in the environment is kept; otherwise the offscreen platform
            // renders without a display.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // These are static because Qt keeps references to argc and argv for the application's
            // whole lifetime.
            static int argc = 1;
            static char program[] = "zarvik_db";
            static char* argv[] = {program, nullptr};
            app = std::make_unique<QGuiApplication>(argc, argv);
        }
        fb::Attachment att = DirectoryDatabase::attach(database);
        std::vector<exchange::BookEntry> entries = exchange::readBookEntries(att, exchange::kWholeDirectory);
        // The connection is closed before the PDF is painted, so it is not held during layout.
        att.detach();
        // Counted here because entries is moved into writePhoneBookPdf on the next line.
        const std::size_t count = entries.size();
        const int pages = exchange::writePhoneBookPdf(file, std::move(entries), QDate::currentDate());
        out << a.file << ": " << count << " subscribers, " << pages << " pages\n";
    }
}

} // namespace tools
