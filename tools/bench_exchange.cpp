// bench_exchange: import, export and the printed book against their bare floors, in one process and run.
// - Import of an N-row CSV (Windows-1251, ";", a header, as a spreadsheet saves it) against a bare loop that
//   executes the same prepared INSERT for the same rows in one transaction.
// - Export of the whole directory ("Excel" CSV) against the fetch-only loop over the same statement plus
//   writing the same bytes to a file.
// - The PDF book of M subscribers: time, pages, and the longest gap between two progress steps (the window
//   answers at each step).
// Peak resident memory is printed at the end. See BENCHMARKS.md.
//
// bench_exchange DIR [--rows 1000000] [--pdf-rows 100000] [--runs 3]
#include "dataset/Cp1251.h"
#include "exchange/DirectoryExport.h"
#include "exchange/DirectoryImport.h"
#include "exchange/ImportFile.h"
#include "exchange/PhoneBook.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/DirectorySchema.h"
#include "tools/SubscriberGenerator.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Returns the time from a until now in milliseconds, as a double so that sub-millisecond steps are
// not rounded away.
double msSince(Clock::time_point a) {
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
}

// Builds one CSV field. An absent value gives an empty field, and a value without ';', '"', CR or
// LF is written as it is. Otherwise the value is quoted and each inner quote is doubled, so a"b;c
// becomes "a""b;c".
std::string csvField(const std::optional<std::string>& v) {
    if (!v)
        return {};
    if (v->find_first_of(";\"\r\n") == std::string::npos)
        return *v;
    std::string out = "\"";
    for (const char c : *v) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// Removes any file left by an earlier run before creating, so each database starts empty. A
// missing file is not an error for fs::remove.
fs::path freshDatabase(const fs::path& dir, const std::string& name) {
    const fs::path file = dir / name;
    fs::remove(file);
    tools::DirectoryDatabase::create(file.string());
    return file;
}

// Takes a copy, sorts it and picks the element at size/2. With an even count that is the upper of
// the two middle values: {1,2,3,4} gives 3. Expects at least one value.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_exchange DIR [--rows N] [--pdf-rows M] [--runs R]\n";
        return 2;
    }
    const fs::path dir = argv[1];
    int rows = 1000000;
    int pdfRows = 100000;
    int runs = 3;
    // Reads options in pairs after DIR. An unknown option, or a last option with no value, is
    // skipped without a message.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rows")
            rows = std::stoi(argv[i + 1]);
        else if (a == "--pdf-rows")
            pdfRows = std::stoi(argv[i + 1]);
        else if (a == "--runs")
            runs = std::stoi(argv[i + 1]);
    }
    // Chooses the offscreen platform only if the caller set none. This must happen before the
    // QGuiApplication is constructed, because the platform is fixed there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fs::create_directories(dir);

    // The rows, once as the file and once as the floor's parameters.
    std::vector<tools::Subscriber> subscribers;
    // Generates the rows once and keeps them, so the CSV and the floor's parameters carry the same
    // data. This is also what the peak-memory line at the end accounts for.
    subscribers.reserve(static_cast<std::size_t>(rows));
    tools::SubscriberGenerator generator;
    for (int i = 0; i < rows; ++i)
        subscribers.push_back(generator.next());
    const fs::path csv = dir / "import.csv";
    {
        // Opened in binary so the "\r\n" line ends are written byte for byte.
        std::ofstream out(csv, std::ios::binary);
        out << Cp1251::encode(
                   QStringLiteral("Телефон;ФИО;Улица;Дом;Квартира;Пометки;Друзья;Работа;Родственники;Учеба"))
            << "\r\n";
        for (const auto& s : subscribers) {
            out << csvField(s.phone) << ';' << csvField(s.name) << ';' << csvField(s.street) << ';'
                << csvField(s.house) << ';' << csvField(s.flat) << ';' << csvField(s.notes);
            // The four group values follow the six text fields as further ';'-separated columns.
            for (const int g : s.groups)
                out << ';' << g;
            out << "\r\n";
        }
    }
    std::printf("rows %d, file %.1f MB\n", rows, static_cast<double>(fs::file_size(csv)) / 1e6);

    std::vector<double> floorMs, importMs, fetchWriteMs, exportMs;
    // Each run makes a new floor database and a new import database, so no run inherits rows from
    // another.
    for (int run = 0; run < runs; ++run) {
        // Floor: the same prepared INSERT for the same rows, one transaction.
        {
            const fs::path db = freshDatabase(dir, "floor.fdb");
            fb::Attachment att = tools::DirectoryDatabase::attach(db.string());
            // The clock starts after attaching, so creating and attaching are not timed. Starting
            // the transaction, preparing the statement and the commit are timed.
            const auto start = Clock::now();
            fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
            fb::Statement insert(
                att, tr,
                "INSERT INTO TSPR (PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, "
                "RABOTA, RODICHI, UCHEBA, FOTO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // PIDs are numbered from 1 in generation order.
            std::int32_t pid = 0;
            // An absent text value is bound as std::monostate; a present one is bound as its
            // string.
            const auto text = [](const std::optional<std::string>& v) -> fb::ParamValue {
                if (v)
                    return *v;
                return std::monostate{};
            };
            for (const auto& s : subscribers) {
                insert.setInt(0, ++pid);
                insert.setParam(1, text(s.phone));
                insert.setParam(2, text(s.name));
                insert.setParam(3, text(s.street));
                insert.setParam(4, text(s.house));
                insert.setParam(5, text(s.flat));
                insert.setParam(6, text(s.notes));
                // Groups go to parameters 7 to 10, and FOTO (parameter 11) is always bound as
                // null.
                for (unsigned g = 0; g < 4; ++g)
                    insert.setInt(7 + g, s.groups[g]);
                insert.setNull(11);
                insert.execute(tr);
            }
            tr.commit();
            floorMs.push_back(msSince(start));
            att.detach();
        }
        // The import, from the file.
        const fs::path db = freshDatabase(dir, "import.fdb");
        {
            fb::Attachment att = tools::DirectoryDatabase::attach(db.string());
            // The timed span includes opening and reading the CSV, not only the inserts.
            const auto start = Clock::now();
            const exchange::ImportFile file(QString::fromStdString(csv.string()));
            exchange::ImportOptions options;
            // Add keeps every row rather than matching duplicates, so the count should equal rows,
            // as in the floor.
            options.duplicates = exchange::Duplicates::Add; // the same rows as the floor's
            exchange::DirectoryImport import(att, options);
            const auto source = file.records();
            // The progress callback always returns true.
            const exchange::ImportSummary s = import.run(*source, true, [](qint64) { return true; });
            importMs.push_back(msSince(start));
            // A shortfall is only printed; the run still counts and its time is kept.
            if (s.added != rows)
                std::printf("imported %lld of %d (rejected %lld)\n", static_cast<long long>(s.added), rows,
                            static_cast<long long>(s.rejected));
            att.detach();
        }
        // Export against fetch-only plus writing the same bytes; which goes first alternates (page cache).
        {
            fb::Attachment att = tools::DirectoryDatabase::attach(db.string());
            const fs::path out = dir / "export.csv";
            const auto runExport = [&] {
                const auto start = Clock::now();
                exchange::ExportOptions options;
                exchange::exportSubscribers(att, exchange::kWholeDirectory,
                                            QString::fromStdString(out.string()), options,
                                            [](qint64) { return true; });
                return msSince(start);
            };
            // Loads the bytes of the last export before the clock starts. The timed part is then
            // the fetch-only pass over the same statement plus writing those bytes to copy.csv in
            // 256 KiB chunks.
            const auto runFloor = [&] {
                std::string bytes;
                {
                    std::ifstream in(out, std::ios::binary);
                    bytes.assign(std::istreambuf_iterator<char>(in), {});
                }
                const auto start = Clock::now();
                {
                    fb::Transaction tr(att, {"read", "concurrency", "nowait"});
                    fb::Statement st(att, tr, exchange::kWholeDirectory);
                    st.openCursor(tr);
                    while (st.fetch()) {
                    }
                    st.closeCursor();
                }
                std::FILE* f = std::fopen((dir / "copy.csv").c_str(), "wb");
                for (std::size_t pos = 0; pos < bytes.size(); pos += 256 * 1024)
                    std::fwrite(bytes.data() + pos, 1, std::min<std::size_t>(256 * 1024, bytes.size() - pos),
                                f);
                std::fclose(f);
                return msSince(start);
            };
            // Alternates the order between runs. Run 0 times export, then the floor. Run 1 first
            // exports without timing, only to refresh the file the floor copies, then times the
            // floor and then the export.
            if (run % 2 == 0) {
                exportMs.push_back(runExport());
                fetchWriteMs.push_back(runFloor());
            } else {
                runExport(); // the bytes the floor writes
                fetchWriteMs.push_back(runFloor());
                exportMs.push_back(runExport());
            }
            att.detach();
        }
        // Ratios are the import's time over the floor's, and the export's over fetch+write: 3000
        // ms against 1000 ms prints 3.00x.
        std::printf(
            "run %d: floor %.0f ms, import %.0f ms (%.2fx); fetch+write %.0f ms, export %.0f ms (%.2fx)\n",
            run + 1, floorMs.back(), importMs.back(), importMs.back() / floorMs.back(), fetchWriteMs.back(),
            exportMs.back(), exportMs.back() / fetchWriteMs.back());
        std::fflush(stdout);
    }
    // Each ratio here divides two separate medians; it is not the median of the per-run ratios.
    std::printf(
        "median: floor %.0f ms, import %.0f ms (%.2fx); fetch+write %.0f ms, export %.0f ms (%.2fx)\n",
        median(floorMs), median(importMs), median(importMs) / median(floorMs), median(fetchWriteMs),
        median(exportMs), median(exportMs) / median(fetchWriteMs));

    // The book of the first pdfRows subscribers.
    {
        // Reads from the import database left by the last run; with --runs 0 no such database was
        // made.
        const fs::path db = dir / "import.fdb";
        fb::Attachment att = tools::DirectoryDatabase::attach(db.string());
        auto last = Clock::now();
        double longestGap = 0;
        // Keeps the longest time between two consecutive progress calls. The same lambda serves
        // reading and writing, so a gap that spans the switch from one to the other is counted
        // too.
        const auto step = [&](qint64) {
            longestGap = std::max(longestGap, msSince(last));
            last = Clock::now();
            return true;
        };
        const auto start = Clock::now();
        // Sets the gap's origin to the start, so the first gap is measured from the beginning of
        // the reading.
        last = start;
        auto entries = exchange::readBookEntries(
            att, "SELECT FIRST " + std::to_string(pdfRows) + " * FROM TSPR ORDER BY PID", step);
        const double readMs = msSince(start);
        const int pages = exchange::writePhoneBookPdf(QString::fromStdString((dir / "book.pdf").string()),
                                                      std::move(entries), QDate::currentDate(), step);
        // The total includes the reading, which is also shown on its own.
        std::printf(
            "pdf: %d subscribers, %d pages, %.0f ms (reading %.0f ms), %.1f MB, longest step gap %.0f ms\n",
            pdfRows, pages, msSince(start), readMs,
            static_cast<double>(fs::file_size(dir / "book.pdf")) / 1e6, longestGap);
        att.detach();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives binary megabytes.
    std::printf("peak resident %.0f MB (the generated rows are held in memory for the floor)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    // Shuts the client library down after every attachment has been detached.
    fb::ClientLibrary::shutdownAll();
    return 0;
}
