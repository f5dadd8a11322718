// bench_boxchange: the search-box re-query of the programs against a bare fetch loop, on generated
// directories of several sizes. Prints Markdown tables; see BENCHMARKS.md.
#include "data/Search.h"
#include "data/DataModule2.h"
#include "dataset/Cp1251.h"
#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbTransaction.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/DirectoryFill.h"
#include "tools/DirectorySchema.h"
#include "tools/RawFetch.h"

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SizePlan {
    int rows;
    int runs;
};

struct Case {
    const char* label;
    const char* nameBox; // UTF-8 text of the name box Edit2
};

const Case kCases[] = {{"empty filter", ""}, {"FIO CONTAINING 'а'", "а"}, {"FIO CONTAINING 'ова'", "ова"}};

struct Spread {
    double median, min, max;
};

Spread spreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return {median, ms.front(), ms.back()};
}

template <typename F> double millisecondsOf(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Heap in use by malloc and resident set size, in bytes.
struct Memory {
    double heap, rss;
};

Memory memoryNow() {
    const struct mallinfo2 mi = mallinfo2();
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return {static_cast<double>(mi.uordblks + mi.hblkhd),
            static_cast<double>(resident) * sysconf(_SC_PAGESIZE)};
}

// A generated directory of this size, made once and kept; a file with the wrong row count is remade.
fs::path cachedDirectory(const fs::path& cache, int rows) {
    const fs::path dir = cache / std::to_string(rows);
    const fs::path file = dir / "ZARVIK.FDB";
    if (fs::exists(file)) {
        fb::Attachment att = tools::DirectoryDatabase::attach(file.string());
        fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
        if (fb::queryInt(att, tr, "SELECT COUNT(*) FROM TSPR") == rows)
            return dir;
        tr.rollback();
        att.detach();
        fs::remove(file);
    }
    fs::create_directories(dir);
    // Filled under another name so an interrupted run never leaves a half-filled cache behind.
    const fs::path part = dir / "ZARVIK.FDB.part";
    fs::remove(part);
    std::cerr << "generating " << rows << " subscribers into " << file << '\n';
    tools::FillOptions options;
    options.count = rows;
    tools::fillDirectory(part.string(), options);
    fs::rename(part, file);
    return dir;
}

// "v = {}" would keep the capacity.
void release(std::vector<tools::RawRow>& rows) {
    std::vector<tools::RawRow>().swap(rows);
}

struct RowSizes {
    double data;   // text lengths, five integers, the blob id when present
    double packed; // the same row in the dataset's row layout, plus its row pointer
};

// Generated text is never empty, so an empty string here was NULL.
RowSizes rowSizesOf(const std::vector<tools::RawRow>& rows) {
    constexpr double kBitmap = 2, kLength = 2, kPointer = 8;
    double data = 0, packed = 0;
    for (const auto& r : rows) {
        double text = 0, lengths = 0;
        for (const std::string* t : {&r.phone, &r.fio, &r.street, &r.house, &r.flat, &r.notes}) {
            text += static_cast<double>(t->size());
            lengths += t->empty() ? 0 : kLength;
        }
        const double integers = 4 * 4 + 4, blob = r.hasPhoto ? 8 : 0;
        data += text + integers + blob;
        packed += kBitmap + lengths + text + integers + blob + kPointer;
    }
    const auto n = static_cast<double>(std::max<std::size_t>(rows.size(), 1));
    return {data / n, packed / n};
}

class Report {
public:
    void addTiming(int size, const Case& c, int matched, const Spread& ds, const Spread& raw) {
        char line[256];
        std::snprintf(line, sizeof line, "| %d | %s | %d | %.1f (%.1f–%.1f) | %.1f (%.1f–%.1f) | %.2f |\n",
                      size, c.label, matched, ds.median, ds.min, ds.max, raw.median, raw.min, raw.max,
                      ds.median / raw.median);
        m_timing << line;
        std::cerr << line;
    }
    void addMemory(int size, int rows, RowSizes row, Memory ds, Memory raw) {
        char line[256];
        std::snprintf(line, sizeof line, "| %d | %.1f | %.1f (%.2f) | %.1f (%.2f) | %.1f (%.2f) | %.1f |\n",
                      size, row.data, row.packed, row.packed / row.data, ds.heap / rows,
                      ds.heap / rows / row.data, ds.rss / rows, ds.rss / rows / row.data, raw.heap / rows);
        m_memory << line;
        std::cerr << line;
    }
    void print(std::ostream& out) const {
        out << "| subscribers | box change | rows | dataset ms: median (min–max) | raw loop ms: median "
               "(min–max) "
               "| dataset / raw |\n|---:|---|---:|---:|---:|---:|\n"
            << m_timing.str() << '\n'
            << "| subscribers | row data, B/row | packed row + pointer, B/row (× data) "
               "| dataset heap growth, B/row (× data) | dataset RSS growth, B/row (× data) "
               "| raw loop heap growth, B/row |\n|---:|---:|---:|---:|---:|---:|\n"
            << m_memory.str();
    }

private:
    std::ostringstream m_timing, m_memory;
};

void benchSize(const fs::path& cache, const SizePlan& plan, Report& report) {
    const fs::path dir = cachedDirectory(cache, plan.rows);
    const fs::path previous = fs::current_path();
    fs::current_path(dir); // the data module opens ZARVIK.FDB in the current directory
    {
        TDataModule2 dm(DirectoryVariant::Personal);
        DbDataSet& ds = *dm.pFIBDataSet1;
        fb::Attachment& att = dm.pFIBDatabase1->attachment();
        tools::RawFetch raw(att.library().master(), att.handle(), dm.pFIBTransaction1->handle().handle());
        std::vector<tools::RawRow> rawRows;

        for (const Case& c : kCases) {
            SearchBoxes boxes;
            boxes[1] = QString::fromUtf8(c.nameBox);
            const std::string rawSql = Cp1251::encode(kSearchHead + searchFilter(boxes));
            auto dataSetRun = [&] { boxChange(ds, [&] { return boxes; }); };
            // Frees the previous result first, as the dataset's close does.
            auto rawRun = [&] {
                release(rawRows);
                rawRows = raw.run(rawSql);
            };
            dataSetRun(); // warm-up: pages in the cache, allocator primed
            rawRun();
            std::vector<double> dsMs, rawMs;
            for (int i = 0; i < plan.runs; ++i) {
                dsMs.push_back(millisecondsOf(dataSetRun));
                rawMs.push_back(millisecondsOf(rawRun));
            }
            if (ds.rowCount() != static_cast<int>(rawRows.size()))
                throw std::runtime_error("dataset and raw loop disagree on the row count");
            report.addTiming(plan.rows, c, ds.rowCount(), spreadOf(dsMs), spreadOf(rawMs));
        }

        // Memory of a whole fetch of every row: what the dataset holds after the box change.
        const RowSizes sizes = rowSizesOf(rawRows);
        release(rawRows);
        ds.close();
        malloc_trim(0);
        const Memory beforeDs = memoryNow();
        boxChange(ds, [] { return SearchBoxes{}; });
        const Memory afterDs = memoryNow();
        const int rows = ds.rowCount();
        ds.close();
        malloc_trim(0);
        const Memory beforeRaw = memoryNow();
        rawRows = raw.run(Cp1251::encode(kSearchHead));
        const Memory afterRaw = memoryNow();
        report.addMemory(plan.rows, rows, sizes, {afterDs.heap - beforeDs.heap, afterDs.rss - beforeDs.rss},
                         {afterRaw.heap - beforeRaw.heap, afterRaw.rss - beforeRaw.rss});
    }
    fs::current_path(previous);
}

std::vector<SizePlan> plansFor(const std::string& sizes) {
    std::vector<SizePlan> plans;
    std::stringstream in(sizes);
    for (std::string item; std::getline(in, item, ',');) {
        const int rows = std::stoi(item);
        plans.push_back({rows, rows <= 10000 ? 15 : rows <= 100000 ? 9 : 5});
    }
    return plans;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fs::path cache = "/tmp/zarvik-bench";
    std::string sizes = "10000,100000,1000000";
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--cache" && i + 1 < argc) {
            cache = argv[i + 1];
        } else if (opt == "--sizes" && i + 1 < argc) {
            sizes = argv[i + 1];
        } else {
            std::cerr << "usage: bench_boxchange [--cache DIR] [--sizes 10000,100000,1000000]\n";
            return 2;
        }
    }
    int rc = 0;
    try {
        Report report;
        for (const SizePlan& plan : plansFor(sizes))
            benchSize(fs::absolute(cache), plan, report);
        report.print(std::cout);
    } catch (const std::exception& e) {
        std::cerr << "bench_boxchange: " << e.what() << '\n';
        rc = 1;
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
