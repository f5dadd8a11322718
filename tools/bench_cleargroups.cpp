// bench_cleargroups: the clear-groups button of tb_zarvik on a whole base of generated subscribers.
// The personal window runs offscreen and shown; the question is answered Yes by a timer, and the time
// runs from that answer until the handler returns, then until the window has painted the result.
// Each run starts from a fresh copy of the same database. See BENCHMARKS.md.
//
// bench_cleargroups [--rows 10000] [--runs 5] [--variant 0|1|2] [--cache DIR]
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbField.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tools/DirectoryFill.h"
#include "tools/DirectorySchema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::int64_t countOf(const fs::path& file, const std::string& sql) {
    fb::Attachment att = tools::DirectoryDatabase::attach(file.string());
    fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
    return fb::queryInt(att, tr, sql);
}

// Presses Yes in the next modal box and notes when.
class YesAnswerer : public QObject {
public:
    YesAnswerer() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_timer.stop();
            m_answeredAt = Clock::now();
            box->button(QMessageBox::Yes)->click();
        });
        m_timer.start(1);
    }
    Clock::time_point answeredAt() const { return m_answeredAt.value_or(Clock::now()); }

private:
    QTimer m_timer;
    std::optional<Clock::time_point> m_answeredAt;
};

struct Run {
    double handler = 0; // from the answer until the handler returns
    double cpu = 0;     // processor time of the whole process (engine included) meanwhile
    double painted = 0; // until the window has painted what it lists
};

enum class Variant {
    Handler,       // BitBtn5Click as built: controls off, no re-read after each post
    RereadKept,    // the same loop by hand, controls off, each posted row re-read as before
    ControlsAwake, // the same loop by hand with the bound controls left on
};

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One run on a fresh copy of the database, the whole base listed (as after the whole-base button).
Run runOnce(const fs::path& pristine, const fs::path& work, Variant variant) {
    fs::remove_all(work);
    fs::create_directories(work / "img");
    fs::copy_file(pristine, work / "ZARVIK.FDB");
    for (const char* name : {"add.bmp", "del.bmp"})
        fs::copy_file(fs::path(ZARVIK_GLYPH_DIR) / name, work / "img" / name);
    const fs::path previous = fs::current_path();
    fs::current_path(work);

    Run run;
    {
        PersonalParts parts;
        parts.createAll();
        TGlFrameFull& w = *GlFrameFull;
        w.show();
        QApplication::processEvents();
        w.BitBtn1Click(); // a group view, so that the whole-base button is enabled
        w.BitBtn6Click(); // every subscriber fetched, ordered by name
        QApplication::processEvents();
        DbDataSet& ds = *DataModule2->pFIBDataSet1;
        ds.fetchAll(); // the re-query's rows arrive while the window is used
        const int listed = ds.rowCount();

        if (variant == Variant::Handler) {
            YesAnswerer yes;
            const double cpuBefore = cpuMs();
            w.BitBtn5Click();
            const auto returned = Clock::now();
            run.cpu = cpuMs() - cpuBefore;
            run.handler = msBetween(yes.answeredAt(), returned);
        } else {
            const double cpuBefore = cpuMs();
            const auto start = Clock::now();
            const bool sleeping = variant == Variant::RereadKept;
            if (sleeping)
                ds.disableControls();
            ds.first();
            while (!ds.eof()) {
                for (int number = 8; number <= 11; ++number) {
                    ds.edit();
                    ds.fieldByNumber(number)->setAsInteger(0);
                    ds.post();
                    if (sleeping)
                        ds.refresh(); // the re-read a post made before
                }
                ds.next();
            }
            if (sleeping)
                ds.enableControls();
            requery(ds, kSearchHead + searchFilter(w.searchBoxes()));
            run.handler = msBetween(start, Clock::now());
            run.cpu = cpuMs() - cpuBefore;
        }
        const auto before = Clock::now();
        QApplication::processEvents();
        run.painted = msBetween(before, Clock::now());
        ds.fetchAll();
        if (listed != ds.rowCount())
            throw std::runtime_error("the list changed its length");
        parts.destroyAll();
    }
    fs::current_path(previous);
    if (countOf(work / "ZARVIK.FDB",
                "SELECT COUNT(*) FROM TSPR WHERE DRUGI + RABOTA + RODICHI + UCHEBA <> 0"))
        throw std::runtime_error("groups left after clearing");
    return run;
}

struct Spread {
    double median, min, max;
};

Spread spreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    return {n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2, ms.front(), ms.back()};
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    fs::path cache = "/tmp/zarvik-bench";
    int rows = 10000;
    int runs = 5;
    int only = -1; // every variant
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--cache" && i + 1 < argc) {
            cache = argv[i + 1];
        } else if (opt == "--rows" && i + 1 < argc) {
            rows = std::stoi(argv[i + 1]);
        } else if (opt == "--runs" && i + 1 < argc) {
            runs = std::stoi(argv[i + 1]);
        } else if (opt == "--variant" && i + 1 < argc) {
            only = std::stoi(argv[i + 1]);
        } else {
            std::cerr
                << "usage: bench_cleargroups [--rows 10000] [--runs 5] [--variant 0|1|2] [--cache DIR]\n";
            return 2;
        }
    }
    int rc = 0;
    try {
        cache = fs::absolute(cache);
        const fs::path pristine = tools::cachedDirectory(cache, rows);
        const std::int64_t members =
            countOf(pristine, "SELECT COUNT(*) FROM TSPR WHERE DRUGI + RABOTA + RODICHI + UCHEBA <> 0");
        const fs::path work = cache / ("cleargroups-" + std::to_string(rows));
        std::printf("%d subscribers listed (%lld in some group), %d runs each; ms median (min–max)\n\n", rows,
                    static_cast<long long>(members), runs);
        std::printf("| variant | wall ms, from Yes to return | wall ms per post | CPU ms | CPU ms per post "
                    "| painting after, ms |\n|---|---:|---:|---:|---:|---:|\n");
        const std::pair<Variant, const char*> variants[] = {
            {Variant::Handler, "BitBtn5Click: controls off, no re-read"},
            {Variant::RereadKept, "controls off, each post re-read"},
            {Variant::ControlsAwake, "controls left on (re-read, signals)"},
        };
        for (const auto& [variant, label] : variants) {
            if (only >= 0 && static_cast<int>(variant) != only)
                continue;
            std::vector<double> handler, cpu, painted;
            for (int i = 0; i < runs; ++i) {
                const Run r = runOnce(pristine, work, variant);
                handler.push_back(r.handler);
                cpu.push_back(r.cpu);
                painted.push_back(r.painted);
                std::cerr << label << " run " << i + 1 << ": " << r.handler << " ms, CPU " << r.cpu
                          << " ms\n";
            }
            const Spread h = spreadOf(handler), c = spreadOf(cpu), p = spreadOf(painted);
            std::printf("| %s | %.0f (%.0f–%.0f) | %.2f | %.0f (%.0f–%.0f) | %.3f | %.1f |\n", label,
                        h.median, h.min, h.max, h.median / rows / 4, c.median, c.min, c.max,
                        c.median / rows / 4, p.median);
            std::fflush(stdout);
        }
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::cerr << "bench_cleargroups: " << e.what() << '\n';
        rc = 1;
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
