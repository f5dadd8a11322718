// bench_print: does the tb_zarvik window answer while it prints the phone book? The personal window runs
// offscreen over a generated directory, all of it listed, and "Печать…" runs. With --to preview it opens the
// print preview (a QPrintPreviewDialog as the program's own, closed once it shows its pages); with --to pdf
// the book goes to a PDF printer, as the preview's Print button sends it to a printer. A timer on the
// window's thread every 10 ms records the gaps between its runs: the longest gap is the longest time the
// window could not answer. Gaps are told apart by phase: reading the subscribers, laying the book out (the
// paint request), and the preview's own work after it (its page items, the first paint). See BENCHMARKS.md.
//
// bench_print [--rows 100000] [--runs 1] [--cache DIR] [--to preview|pdf]
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "exchangeui/DirectoryExchange.h"
#include "fbclient/FbClient.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tools/BenchFolder.h"
#include "tools/DirectoryFill.h"

#include <QApplication>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

enum Phase { Reading, Layout, Preview, kPhases };
const char* const kPhaseNames[kPhases] = {"reading", "layout", "preview"};

struct Run {
    double phaseMs[kPhases] = {};
    double longestGap[kPhases] = {};
    int pages = 0;
    std::uintmax_t pdfBytes = 0;
    std::vector<std::pair<double, double>> gaps; // the gaps over 20 ms: ms since the print began, length
};

class CountingPrinter : public QPrinter {
public:
    CountingPrinter()
        : QPrinter(QPrinter::HighResolution) {}
    bool newPage() override {
        ++pages;
        return QPrinter::newPage();
    }
    int pages = 1;
};

Run runOnce(const fs::path& pristine, const fs::path& work, bool toPdf) {
    tools::freshBenchFolder(pristine, work, ZARVIK_GLYPH_DIR);
    const tools::CurrentFolder inWork(work);

    Run run;
    {
        PersonalParts parts;
        parts.createAll();
        TGlFrameFull& w = *GlFrameFull;
        w.show();
        QApplication::processEvents();
        DataModule2->pFIBDataSet1->fetchAll(); // the start-up list's reading is over before the print

        Phase phase = Reading;
        Clock::time_point phaseStart;
        Clock::time_point begun;
        Clock::time_point last;
        const auto enter = [&](Phase next) {
            const auto now = Clock::now();
            run.phaseMs[phase] += msBetween(phaseStart, now);
            // Time since the timer last ran is a gap of the phase that ends, however it ends.
            run.longestGap[phase] = std::max(run.longestGap[phase], msBetween(last, now));
            phase = next;
            phaseStart = now;
        };
        QPointer<QPrintPreviewDialog> shown;
        bool closing = false;
        parts.exchange()->setPreviewShower([&](const std::function<void(QPrinter&)>& paint) {
            // As the program's own preview, with the phases marked.
            CountingPrinter printer;
            printer.setPageSize(QPageSize(QPageSize::A4));
            if (toPdf) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(QString::fromStdString((work / "book.pdf").string()));
                enter(Layout);
                paint(printer);
                enter(kPhases);
                run.pages = printer.pages;
                run.pdfBytes = fs::file_size(work / "book.pdf");
                return;
            }
            QPrintPreviewDialog preview(&printer, &w);
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
                enter(Layout);
                preview.setUpdatesEnabled(false);
                paint(*p);
                preview.setUpdatesEnabled(true);
                run.pages = printer.pages;
                enter(Preview);
            });
            shown = &preview;
            preview.exec();
        });

        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            if (phase == kPhases)
                return;
            run.longestGap[phase] = std::max(run.longestGap[phase], msBetween(last, now));
            if (msBetween(last, now) > 20)
                run.gaps.emplace_back(msBetween(begun, now), msBetween(last, now));
            last = now;
            // Once the preview has shown its pages and painted them, it is closed.
            if (shown && shown->isVisible() && phase == Preview && !closing) {
                closing = true;
                QTimer::singleShot(50, shown, [&] {
                    enter(kPhases);
                    shown->reject();
                });
            }
        });
        tick.start(10);
        begun = Clock::now();
        phaseStart = begun;
        last = begun;
        parts.exchange()->runPrint();
        tick.stop();
        parts.destroyAll();
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::path cache = "/tmp/zarvik-bench";
    int rows = 100000;
    int runs = 1;
    bool toPdf = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string opt = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        if (opt == "--cache" && hasValue) {
            cache = value;
        } else if (opt == "--rows" && hasValue) {
            rows = std::stoi(value);
        } else if (opt == "--runs" && hasValue) {
            runs = std::stoi(value);
        } else if (opt == "--to" && (value == "preview" || value == "pdf")) {
            toPdf = value == "pdf";
        } else {
            std::cerr << "usage: bench_print [--rows 100000] [--runs 1] [--cache DIR] [--to preview|pdf]\n";
            return 2;
        }
    }
    QApplication app(argc, argv);
    int rc = 0;
    try {
        cache = fs::absolute(cache);
        const fs::path pristine = tools::cachedDirectory(cache, rows);
        std::printf("%d subscribers; per phase: time, the window's longest gap (ms)\n", rows);
        for (int r = 0; r < runs; ++r) {
            const Run run = runOnce(pristine, cache / ("print-" + std::to_string(rows)), toPdf);
            std::printf("run %d, %d pages", r + 1, run.pages);
            if (run.pdfBytes)
                std::printf(", %.1f MB", static_cast<double>(run.pdfBytes) / 1e6);
            std::printf(":");
            for (int p = 0; p < kPhases; ++p)
                std::printf("  %s %.0f, gap %.0f;", kPhaseNames[p], run.phaseMs[p], run.longestGap[p]);
            std::printf("\n  gaps over 20 ms (at ms: length):");
            for (const auto& [at, length] : run.gaps)
                std::printf(" %.0f: %.0f;", at, length);
            std::printf("\n");
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_print: " << e.what() << '\n';
        rc = 1;
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
