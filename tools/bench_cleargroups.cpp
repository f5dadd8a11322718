// bench_cleargroups: the clear-groups button of tb_zarvik on a whole base of generated subscribers.
// The personal window runs offscreen and shown; the question is answered Yes by a timer, and the time
// runs from that answer until the handler returns, then until the window has painted the result.
// Each run starts from a fresh copy of the same database. See BENCHMARKS.md.
//
// Meanwhile probes every 20 ms ask the window to repaint and send it a key: how long each waits for its
// answer is how long the window is frozen. Optionally another process reads the same file every 0.2 s,
// and Cancel is pressed in the progress dialog after a while.
//
// bench_cleargroups [--rows 10000] [--runs 5] [--variant 0|1|2|3] [--cache DIR] [--members all|some|N]
//                   [--writes sync|async] [--reader 0|1|2|3|4] [--cancel-after MS] [--probes on|off]
//                   [--list whole|start]
// bench_cleargroups --read-file FILE --reader 1|2|3|4   (the reading process; ends when its input closes)
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbField.h"
#include "dbwidgets/DbGrid.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tools/BenchFolder.h"
#include "tools/DirectoryFill.h"
#include "tools/DirectorySchema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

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

void execute(const fs::path& file, const std::string& sql) {
    fb::Attachment att = tools::DirectoryDatabase::attach(file.string());
    fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
    att.executeImmediate(tr, sql);
    tr.commit();
}

const char* const kMembersLeft = "SELECT COUNT(*) FROM TSPR WHERE DRUGI + RABOTA + RODICHI + UCHEBA <> 0";
const char* const kFlagsLeft = "SELECT SUM(DRUGI + RABOTA + RODICHI + UCHEBA) FROM TSPR";

// How the other process reads the file every 0.2 s.
enum class Reader {
    None,
    FreshTransaction, // a read-committed read-only transaction per read, committed after it
    KeptTransaction,  // one read-committed transaction, committed with retaining after each read (the
                      // programs)
    KeptOpen,         // one read-committed transaction, never committed
    OpenCursor, // one transaction and one cursor over the table, a row more fetched at each read (a grid)
};

const char* readerName(Reader r) {
    switch (r) {
    case Reader::None:
        return "none";
    case Reader::FreshTransaction:
        return "a new transaction per read";
    case Reader::KeptTransaction:
        return "one transaction, commit retaining after each read";
    case Reader::KeptOpen:
        return "one transaction left open";
    case Reader::OpenCursor:
        return "one cursor left open, a row fetched every 0.2 s";
    }
    return "?";
}

// The reading process: every 0.2 s reads every row of the table, as a re-query of the other program does,
// until its standard input closes; then prints how many reads it made and their longest time.
int readLoop(const std::string& file, Reader mode) {
    fb::Attachment att = tools::DirectoryDatabase::attach(file);
    const std::vector<std::string> words = {"read", "nowait", "read_committed", "rec_version"};
    std::optional<fb::Transaction> kept;
    if (mode != Reader::FreshTransaction)
        kept.emplace(att, words);
    int reads = 0;
    double longest = 0;
    std::optional<fb::Statement> cursor;
    if (mode == Reader::OpenCursor) {
        cursor.emplace(att, *kept, "SELECT * FROM TSPR ");
        cursor->openCursor(*kept);
        for (int i = 0; i < 100 && cursor->fetch(); ++i) {
        }
    }
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    for (;;) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 200) > 0) {
            char buf[64];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
        const auto start = Clock::now();
        if (cursor) {
            cursor->fetch();
            ++reads;
            continue;
        }
        std::optional<fb::Transaction> fresh;
        if (mode == Reader::FreshTransaction)
            fresh.emplace(att, words);
        fb::Transaction& tr = fresh ? *fresh : *kept;
        {
            fb::Statement st(att, tr, "SELECT * FROM TSPR ");
            st.openCursor(tr);
            while (st.fetch()) {
            }
            st.closeCursor();
        }
        if (fresh)
            fresh->commit();
        else if (mode == Reader::KeptTransaction)
            kept->commitRetaining();
        longest = std::max(longest, msBetween(start, Clock::now()));
        ++reads;
    }
    cursor.reset();
    if (kept)
        kept->rollback();
    std::fprintf(stdout, "%d %.1f\n", reads, longest);
    return 0;
}

// Starts the reading process on the file; ends it and collects its figures on destruction.
class OtherReader {
public:
    OtherReader(const fs::path& file, Reader mode) {
        if (mode == Reader::None)
            return;
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--read-file"), QString::fromStdString(file.string()),
                         QStringLiteral("--reader"), QString::number(static_cast<int>(mode))});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(30000))
            throw std::runtime_error("the reading process did not start");
        m_process.readLine(); // "ready"
    }
    // Reads made and the longest of them.
    std::pair<int, double> stop() {
        if (m_process.state() == QProcess::NotRunning)
            return {0, 0};
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            throw std::runtime_error("the reading process did not end");
        const QByteArray out = m_process.readAllStandardOutput().trimmed();
        const QList<QByteArray> parts = out.split(' ');
        if (m_process.exitCode() != 0 || parts.size() != 2)
            throw std::runtime_error("the reading process failed: " +
                                     m_process.readAllStandardError().toStdString());
        return {parts[0].toInt(), parts[1].toDouble()};
    }
    ~OtherReader() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(60000);
        }
    }

private:
    QProcess m_process;
};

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
    bool answered() const { return m_answeredAt.has_value(); }
    Clock::time_point answeredAt() const { return m_answeredAt.value_or(Clock::now()); }

private:
    QTimer m_timer;
    std::optional<Clock::time_point> m_answeredAt;
};

// Every 20 ms once the question is answered: a repaint request to the window and a key to the grid, each
// timed until the window's thread handles it; watches for the progress dialog and presses its Cancel
// when asked to.
class Probes : public QObject {
public:
    Probes(QWidget& window, QWidget& keyTarget, const YesAnswerer& yes, std::optional<double> cancelAfterMs)
        : m_window(window)
        , m_keyTarget(keyTarget)
        , m_yes(yes)
        , m_cancelAfterMs(cancelAfterMs) {
        window.installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, [this] { probe(); });
        m_timer.start(20);
    }

    void stop() { m_timer.stop(); }

    std::vector<double> answers; // ms per probe, repaints and keys alike
    int unanswered() const { return (m_paintAsked ? 1 : 0) + (m_keyAsked ? 1 : 0); }
    std::optional<double> dialogShownMs; // after the answer
    std::optional<Clock::time_point> cancelledAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Paint && m_paintAsked) {
            answers.push_back(msBetween(*m_paintAsked, Clock::now()));
            m_paintAsked.reset();
        }
        return false;
    }
    void customEvent(QEvent*) override {
        // Posted right behind the key: handled when the key was.
        if (m_keyAsked) {
            answers.push_back(msBetween(*m_keyAsked, Clock::now()));
            m_keyAsked.reset();
        }
    }

private:
    void probe() {
        if (!m_yes.answered())
            return;
        const auto now = Clock::now();
        if (!dialogShownMs) {
            auto* dialog = m_window.findChild<QWidget*>(QStringLiteral("WorkProgress"));
            if (dialog && dialog->isVisible())
                dialogShownMs = msBetween(m_yes.answeredAt(), now);
        }
        if (m_cancelAfterMs && !cancelledAt && msBetween(m_yes.answeredAt(), now) >= *m_cancelAfterMs) {
            if (auto* cancel = m_window.findChild<QPushButton*>(QStringLiteral("cancel"))) {
                cancelledAt = Clock::now();
                cancel->click();
            }
        }
        if (!m_paintAsked) {
            m_paintAsked = now;
            m_window.update();
        }
        if (!m_keyAsked) {
            m_keyAsked = now;
            QCoreApplication::postEvent(&m_keyTarget,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
    }

    QWidget& m_window;
    QWidget& m_keyTarget;
    const YesAnswerer& m_yes;
    std::optional<double> m_cancelAfterMs;
    QTimer m_timer;
    std::optional<Clock::time_point> m_paintAsked;
    std::optional<Clock::time_point> m_keyAsked;
};

struct Run {
    double handler = 0; // from the answer until the handler returns
    double cpu = 0;     // processor time of the whole process (engine included) meanwhile
    double painted = 0; // until the window has painted what it lists
    std::vector<double> answers;
    int unanswered = 0;
    std::optional<double> dialogShown;
    std::optional<double> cancelHonoured; // from Cancel until the handler returned
    std::int64_t posts = 0;               // flags cleared
    int reads = 0;                        // by the other process
    double longestRead = 0;
};

enum class Variant {
    Handler,       // BitBtn5Click as built
    RereadKept,    // the same loop by hand, controls off, each posted row re-read as before
    ControlsAwake, // the same loop by hand with the bound controls left on
    PlainLoop,     // the loop by hand as BitBtn5Click ran it before the progress dialog: no events
};

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Setup {
    bool allMembers = false;
    int onlyMembers = 0; // > 0: only the first so many subscribers, in all four groups; the friends listed
    bool asyncWrites = false;
    Reader reader = Reader::None;
    std::optional<double> cancelAfterMs;
    bool probes = true;
    bool startList = false; // the list as at start, read as the grid needs it
};

// One run on a fresh copy of the database, the whole base listed (as after the whole-base button).
Run runOnce(const fs::path& pristine, const fs::path& work, Variant variant, const Setup& setup, int rows) {
    const fs::path file = tools::freshBenchFolder(pristine, work, ZARVIK_GLYPH_DIR);
    if (setup.allMembers)
        execute(file, "UPDATE TSPR SET DRUGI = 1, RABOTA = 1, RODICHI = 1, UCHEBA = 1");
    if (setup.onlyMembers > 0) {
        execute(file, "UPDATE TSPR SET DRUGI = 0, RABOTA = 0, RODICHI = 0, UCHEBA = 0");
        execute(file,
                "UPDATE TSPR SET DRUGI = 1, RABOTA = 1, RODICHI = 1, UCHEBA = 1 WHERE PID IN (SELECT FIRST " +
                    std::to_string(setup.onlyMembers) + " PID FROM TSPR ORDER BY PID)");
    }
    if (setup.asyncWrites &&
        QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"),
                                                   QString::fromStdString(file.string())}) != 0)
        throw std::runtime_error("gfix -write async failed");
    const std::int64_t flagsBefore = countOf(file, kFlagsLeft);
    const fs::path previous = fs::current_path();
    fs::current_path(work);

    Run run;
    {
        OtherReader reader(file, setup.reader);
        PersonalParts parts;
        parts.createAll();
        TGlFrameFull& w = *GlFrameFull;
        w.show();
        QApplication::processEvents();
        DbDataSet& ds = *DataModule2->pFIBDataSet1;
        if (!setup.startList) {
            w.BitBtn1Click(); // a group view, so that the whole-base button is enabled
            if (setup.onlyMembers == 0)
                w.BitBtn6Click(); // every subscriber fetched, ordered by name
            QApplication::processEvents();
            ds.fetchAll(); // the re-query's rows arrive while the window is used
        }
        const int listed = setup.startList ? rows : ds.rowCount();

        std::optional<YesAnswerer> yes;
        std::optional<Probes> probes;
        if (variant == Variant::Handler) {
            yes.emplace();
            if (setup.probes || setup.cancelAfterMs)
                probes.emplace(w, *w.DBGridEh1, *yes, setup.cancelAfterMs);
            const double cpuBefore = cpuMs();
            w.BitBtn5Click();
            const auto returned = Clock::now();
            run.cpu = cpuMs() - cpuBefore;
            run.handler = msBetween(yes->answeredAt(), returned);
            if (probes) {
                probes->stop();
                run.dialogShown = probes->dialogShownMs;
                if (probes->cancelledAt)
                    run.cancelHonoured = msBetween(*probes->cancelledAt, returned);
            }
        } else {
            const double cpuBefore = cpuMs();
            const auto start = Clock::now();
            const bool sleeping = variant != Variant::ControlsAwake;
            if (sleeping)
                ds.disableControls();
            ds.first();
            while (!ds.eof()) {
                for (int number = 8; number <= 11; ++number) {
                    ds.edit();
                    ds.fieldByNumber(number)->setAsInteger(0);
                    ds.post();
                    if (variant == Variant::RereadKept)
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
        if (probes) {
            // Probes in flight when the handler returned are answered by now, late.
            run.answers = probes->answers;
            run.unanswered = probes->unanswered();
        }
        ds.fetchAll();
        if (setup.onlyMembers == 0 && listed != ds.rowCount()) // a group view lists the whole base after
            throw std::runtime_error("the list changed its length");
        parts.destroyAll();
        std::tie(run.reads, run.longestRead) = reader.stop();
    }
    fs::current_path(previous);
    const std::int64_t flagsAfter = countOf(file, kFlagsLeft);
    run.posts = flagsBefore - flagsAfter;
    if (!run.cancelHonoured && countOf(file, kMembersLeft))
        throw std::runtime_error("groups left after clearing");
    return run;
}

struct Spread {
    double median, min, max;
};

Spread spreadOf(std::vector<double> ms) {
    if (ms.empty())
        return {0, 0, 0};
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    return {n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2, ms.front(), ms.back()};
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::path cache = "/tmp/zarvik-bench";
    int rows = 10000;
    int runs = 5;
    int only = -1; // every variant
    Setup setup;
    std::string readFile;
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
        } else if (opt == "--variant" && hasValue) {
            only = std::stoi(value);
        } else if (opt == "--members" && hasValue) {
            setup.allMembers = value == "all";
            if (value != "all" && value != "some")
                setup.onlyMembers = std::stoi(value);
        } else if (opt == "--writes" && (value == "sync" || value == "async")) {
            setup.asyncWrites = value == "async";
        } else if (opt == "--reader" && hasValue) {
            setup.reader = static_cast<Reader>(std::clamp(std::stoi(value), 0, 4));
        } else if (opt == "--cancel-after" && hasValue) {
            setup.cancelAfterMs = std::stod(value);
        } else if (opt == "--list" && (value == "start" || value == "whole")) {
            setup.startList = value == "start";
        } else if (opt == "--probes" && (value == "on" || value == "off")) {
            setup.probes = value == "on";
        } else if (opt == "--read-file" && hasValue) {
            readFile = value;
        } else {
            std::cerr
                << "usage: bench_cleargroups [--rows 10000] [--runs 5] [--variant 0|1|2|3] [--cache DIR]\n"
                   "         [--members all|some|N] [--writes sync|async] [--reader 0|1|2|3|4]\n"
                   "         [--cancel-after MS] [--probes on|off] [--list whole|start]\n";
            return 2;
        }
    }
    int rc = 0;
    if (!readFile.empty()) {
        try {
            rc = readLoop(readFile, setup.reader == Reader::None ? Reader::FreshTransaction : setup.reader);
        } catch (const std::exception& e) {
            std::cerr << "bench_cleargroups reader: " << e.what() << '\n';
            rc = 1;
        }
        fb::ClientLibrary::shutdownAll();
        return rc;
    }
    QApplication app(argc, argv);
    try {
        cache = fs::absolute(cache);
        const fs::path pristine = tools::cachedDirectory(cache, rows);
        const std::int64_t members = countOf(pristine, kMembersLeft);
        const fs::path work = cache / ("cleargroups-" + std::to_string(rows));
        std::printf("%d subscribers (%lld in some group%s), %d runs each; writes %s; other reader: %s%s; "
                    "ms median (min–max)\n\n",
                    rows, static_cast<long long>(members),
                    setup.allMembers ? ", all put in all four"
                    : setup.onlyMembers
                        ? (", " + std::to_string(setup.onlyMembers) + " in all four, friends listed").c_str()
                        : "",
                    runs, setup.asyncWrites ? "async" : "as the file has them", readerName(setup.reader),
                    setup.cancelAfterMs
                        ? (", Cancel after " + std::to_string(*setup.cancelAfterMs) + " ms").c_str()
                        : "");
        std::printf(
            "| variant | wall ms, from Yes to return | wall ms per flag cleared | CPU ms | painting after, "
            "ms | probes answered, ms median / max (unanswered) | progress shown after, ms | Cancel "
            "honoured in, ms | flags cleared | other reader: reads, longest ms |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        const std::pair<Variant, const char*> variants[] = {
            {Variant::Handler, "BitBtn5Click"},
            {Variant::RereadKept, "controls off, each post re-read"},
            {Variant::ControlsAwake, "controls left on (re-read, signals)"},
            {Variant::PlainLoop, "the loop as before: no events"},
        };
        for (const auto& [variant, label] : variants) {
            if (only >= 0 && static_cast<int>(variant) != only)
                continue;
            std::vector<double> handler, cpu, painted, perPost, answerMedian, answerMax, shown, honoured,
                reads, longestRead;
            std::int64_t posts = 0;
            int unanswered = 0;
            for (int i = 0; i < runs; ++i) {
                const Run r = runOnce(pristine, work, variant, setup, rows);
                handler.push_back(r.handler);
                cpu.push_back(r.cpu);
                painted.push_back(r.painted);
                perPost.push_back(r.posts ? r.handler / static_cast<double>(r.posts) : 0);
                if (!r.answers.empty()) {
                    const Spread a = spreadOf(r.answers);
                    answerMedian.push_back(a.median);
                    answerMax.push_back(a.max);
                }
                unanswered += r.unanswered;
                if (r.dialogShown)
                    shown.push_back(*r.dialogShown);
                if (r.cancelHonoured)
                    honoured.push_back(*r.cancelHonoured);
                posts = r.posts;
                reads.push_back(r.reads);
                longestRead.push_back(r.longestRead);
                std::cerr << label << " run " << i + 1 << ": " << r.handler << " ms, CPU " << r.cpu << " ms, "
                          << r.posts << " flags cleared, probes " << r.answers.size() << " max "
                          << spreadOf(r.answers).max << " ms, other reads " << r.reads << '\n';
            }
            const Spread h = spreadOf(handler), c = spreadOf(cpu), p = spreadOf(painted);
            auto maybe = [](const std::vector<double>& v) {
                return v.empty() ? std::string("–")
                                 : std::to_string(static_cast<int>(spreadOf(v).median + 0.5));
            };
            std::printf(
                "| %s | %.0f (%.0f–%.0f) | %.3f | %.0f (%.0f–%.0f) | %.1f | %s / %s (%d) | %s | %s | %lld | "
                "%s, %s |\n",
                label, h.median, h.min, h.max, spreadOf(perPost).median, c.median, c.min, c.max, p.median,
                maybe(answerMedian).c_str(),
                answerMax.empty() ? "–"
                                  : std::to_string(static_cast<int>(spreadOf(answerMax).max + 0.5)).c_str(),
                unanswered, maybe(shown).c_str(), maybe(honoured).c_str(), static_cast<long long>(posts),
                maybe(reads).c_str(), maybe(longestRead).c_str());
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
