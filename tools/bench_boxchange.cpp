// bench_boxchange: the search-box re-query of the programs against a bare fetch loop, on generated
// directories of several sizes. Prints Markdown tables; see BENCHMARKS.md.
#include "data/DataModule2.h"
#include "data/Search.h"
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
#include <QEventLoop>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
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

// Processor time of the whole process (the embedded engine runs inside it), in milliseconds: on a shared
// machine a steadier yardstick for ratios than the wall clock.
double cpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename F> double cpuMillisecondsOf(F&& f) {
    const double start = cpuMilliseconds();
    f();
    return cpuMilliseconds() - start;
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

struct Timings {
    Spread allAtOnce;                 // boxChange, then fetchAll: every row read inside the handler
    Spread firstRows;                 // boxChange alone: the handler returns with the first rows
    Spread streamed;                  // boxChange, then the event loop until the last row arrived
    Spread longestGap;                // longest time between two announcements while rows arrive
    Spread strings;                   // bare loop into structs of std::string, freeing the previous result
    Spread structs;                   // bare loop copying each message into one array
    Spread fetchOnly;                 // bare loop that only fetches
    Spread streamedCpu, fetchOnlyCpu; // processor time of the two
};

std::string cell(const Spread& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f (%.1f–%.1f)", s.median, s.min, s.max);
    return text;
}

class Report {
public:
    void addTiming(int size, const Case& c, int matched, const Timings& t) {
        char line[512];
        std::snprintf(
            line, sizeof line,
            "| %d | %s | %d | %s | %s | %s | %s | %s | %s | %s | %.2f | %.2f | %.0f / %.0f = %.2f |\n", size,
            c.label, matched, cell(t.firstRows).c_str(), cell(t.streamed).c_str(), cell(t.longestGap).c_str(),
            cell(t.allAtOnce).c_str(), cell(t.fetchOnly).c_str(), cell(t.structs).c_str(),
            cell(t.strings).c_str(), t.streamed.median / t.fetchOnly.median,
            t.allAtOnce.median / t.fetchOnly.median, t.streamedCpu.median, t.fetchOnlyCpu.median,
            t.streamedCpu.median / t.fetchOnlyCpu.median);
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
        out << "| subscribers | box change | rows | handler (first rows) | streamed, all rows | longest gap "
               "| dataset, all in the handler | fetch-only loop | struct loop | string loop "
               "| streamed / fetch-only | all in handler / fetch-only | processor ms, streamed / fetch-only "
               "|\n"
               "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
            << m_timing.str() << '\n'
            << "| subscribers | row data, B/row | packed row + pointer, B/row (× data) "
               "| dataset heap growth, B/row (× data) | dataset RSS growth, B/row (× data) "
               "| string loop heap growth, B/row |\n|---:|---:|---:|---:|---:|---:|\n"
            << m_memory.str();
    }

private:
    std::ostringstream m_timing, m_memory;
};

// Runs the event loop until the dataset's rows have all arrived; returns the longest time between
// two row announcements (or between the start and the first), in milliseconds.
double streamToEnd(DbDataSet& ds) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double longest = 0;
    QEventLoop loop;
    const auto noteGap = [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    const auto rows = QObject::connect(&ds, &DbDataSet::rowsInserted, &loop, noteGap);
    const auto done = QObject::connect(&ds, &DbDataSet::streamingChanged, &loop, [&](bool on) {
        if (!on)
            loop.quit();
    });
    if (ds.isStreaming())
        loop.exec();
    QObject::disconnect(rows);
    QObject::disconnect(done);
    return longest;
}

void benchSize(const fs::path& cache, const SizePlan& plan, Report& report) {
    const fs::path dir = tools::cachedDirectory(cache, plan.rows).parent_path();
    const fs::path previous = fs::current_path();
    fs::current_path(dir); // the data module opens ZARVIK.FDB in the current directory
    {
        TDataModule2 dm(DirectoryVariant::Personal);
        DbDataSet& ds = *dm.pFIBDataSet1;
        fb::Attachment& att = dm.pFIBDatabase1->attachment();
        tools::RawFetch raw(att.library().master(), att.handle(), dm.pFIBTransaction1->handle().handle());
        std::vector<tools::RawRow> rawRows;

        std::vector<unsigned char> structRows;

        for (const Case& c : kCases) {
            SearchBoxes boxes;
            boxes[1] = QString::fromUtf8(c.nameBox);
            const std::string rawSql = Cp1251::encode(kSearchHead + searchFilter(boxes));
            auto change = [&] { boxChange(ds, [&] { return boxes; }); };
            // Frees the previous result first, as the dataset's close does.
            auto stringRun = [&] {
                release(rawRows);
                rawRows = raw.run(rawSql);
            };
            change(); // warm-up: pages in the cache, allocator primed
            ds.fetchAll();
            stringRun();
            std::vector<double> all, first, streamed, gap, strings, structs, fetchOnly, streamedCpu,
                fetchOnlyCpu;
            int fetched = 0;
            for (int i = 0; i < plan.runs; ++i) {
                all.push_back(millisecondsOf([&] {
                    change();
                    ds.fetchAll();
                }));
                ds.close();
                malloc_trim(0);
                double longest = 0;
                streamedCpu.push_back(cpuMillisecondsOf([&] {
                    streamed.push_back(millisecondsOf([&] {
                        first.push_back(millisecondsOf(change));
                        longest = streamToEnd(ds);
                    }));
                }));
                gap.push_back(longest);
                strings.push_back(millisecondsOf(stringRun));
                structRows = {};
                structs.push_back(millisecondsOf([&] { fetched = raw.fetchStructs(rawSql, structRows); }));
                structRows = {};
                fetchOnlyCpu.push_back(cpuMillisecondsOf(
                    [&] { fetchOnly.push_back(millisecondsOf([&] { fetched = raw.fetchOnly(rawSql); })); }));
            }
            if (ds.rowCount() != static_cast<int>(rawRows.size()) || ds.rowCount() != fetched)
                throw std::runtime_error("dataset and bare loops disagree on the row count");
            report.addTiming(plan.rows, c, ds.rowCount(),
                             {spreadOf(all), spreadOf(first), spreadOf(streamed), spreadOf(gap),
                              spreadOf(strings), spreadOf(structs), spreadOf(fetchOnly),
                              spreadOf(streamedCpu), spreadOf(fetchOnlyCpu)});
        }

        // Memory of a whole fetch of every row: what the dataset holds after the box change.
        const RowSizes sizes = rowSizesOf(rawRows);
        release(rawRows);
        ds.close();
        malloc_trim(0);
        const Memory beforeDs = memoryNow();
        boxChange(ds, [] { return SearchBoxes{}; });
        ds.fetchAll();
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
