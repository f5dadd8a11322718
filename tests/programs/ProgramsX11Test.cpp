// Both programs as built, as real processes on a display with a window manager: run through
// tests/support/with-xvfb.sh. Each test has its own guard directory (XDG_RUNTIME_DIR) and database.
#include "tests/programs/ProgramProcess.h"
#include "tests/support/X11Desktop.h"

#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QImage>
#include <QPoint>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages; found by argument-dependent lookup, so in the global namespace.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::cp1251;
using testsupport::RawSubscriber;

struct Program {
    const char* name;
    const char* path;
    const char* windowClass;
    QPoint nameBox;   // the middle of the name search box, in the window's client area
    QPoint streetBox; // and of the street search box
    int tabsFromNameBoxToGrid;
    bool hasPhotoWindow;
};

void PrintTo(const Program& program, std::ostream* os) {
    *os << program.name;
}

// The personal window's search boxes stand in its right panel, 145 px from the left edge.
const Program kZarvik{
    "tb_zarvik", TB_ZARVIK_PATH, "TGlFrameFull", {145 + 48 + 20, 30}, {145 + 240 + 20, 30}, 4, true};
const Program kRayon{
    "tb_zarvik_rayon", TB_ZARVIK_RAYON_PATH, "TGlFrame", {56 + 20, 30}, {192 + 20, 30}, 5, false};
// The middle of tb_zarvik's photo panel, in the left panel at the window's left edge.
const QPoint kPhotoPanel{8 + 65, 68 + 65};

const QString kErrorBoxTitle = QStringLiteral("Application Error");
// Opening the database with the embedded engine can take a few seconds on a busy machine.
constexpr int kStartTimeoutMs = 30000;

class ProgramsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY; run through tests/support/with-xvfb.sh";
        if (!x11::toolsAvailable())
            GTEST_SKIP() << "xdotool, xprop, xwininfo, xev or stdbuf missing";
        ASSERT_TRUE(m_runtime.isValid());
        m_db.insert({
            RawSubscriber{.pid = 1,
                          .phone = "21384",
                          .name = cp1251("Баранова М.И."),
                          .street = cp1251("Ленина"),
                          .house = "103",
                          .flat = "67"},
            RawSubscriber{.pid = 2,
                          .phone = "40499",
                          .name = cp1251("Абрамов Р.Ф."),
                          .street = cp1251("д. Ключи"),
                          .house = "36",
                          .notes = cp1251("учитель в школе")},
            RawSubscriber{.pid = 3,
                          .name = cp1251("Акимова Н.Ф."),
                          .street = cp1251("Школьная"),
                          .house = "72",
                          .friends = 1},
        });
    }

    void TearDown() override {
        // A clean end detaches from the database; after SIGKILL the engine leaves files in /tmp/firebird.
        for (const auto& process : m_processes) {
            if (!process->isRunning())
                continue;
            for (const QString& window : x11::windowsOfPid(process->pid())) {
                if (x11::isViewable(window) || x11::isHidden(window))
                    x11::close(window);
            }
            process->waitForExit(10000);
        }
    }

    // Runs until the end of the test at most.
    ProgramProcess& start(const Program& program, const std::filesystem::path& dir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return *m_processes.emplace_back(std::make_unique<ProgramProcess>(
            QString::fromLocal8Bit(program.path), QString::fromStdString(dir.string()), env));
    }
    ProgramProcess& start(const Program& program) { return start(program, m_db.dir()); }

    // The program's main window once it is on screen; empty when it did not appear.
    static QString waitForMainWindow(ProgramProcess& process, const Program& program) {
        return ::waitForMainWindow(process, QString::fromLatin1(program.windowClass), kStartTimeoutMs);
    }

    static QString startMinimised(ProgramProcess& process, const Program& program) {
        const QString window = waitForMainWindow(process, program);
        if (window.isEmpty())
            return {};
        x11::minimise(window);
        // The window manager moves the focus away after hiding the window, not at once.
        const bool minimised =
            x11::waitUntil([&] { return x11::isHidden(window) && x11::activeWindow() != window; });
        return minimised ? window : QString();
    }

    // A window of the process with this title once it is on screen; empty when none appeared.
    static QString waitForWindowTitled(ProgramProcess& process, const QString& title) {
        QString window;
        x11::waitUntil([&] {
            window = x11::windowsTitledAndPid(title, process.pid()).value(0);
            return (!window.isEmpty() && x11::isViewable(window)) || !process.isRunning();
        });
        return window.isEmpty() || !x11::isViewable(window) ? QString() : window;
    }

    static void expectEndedWithZero(ProgramProcess& process) {
        ASSERT_TRUE(process.waitForExit(kStartTimeoutMs)) << "kept running";
        EXPECT_TRUE(process.exitedNormally());
        EXPECT_EQ(process.exitCode(), 0);
    }

    QTemporaryDir m_runtime; // the guard's lock and sockets stay inside the test
    testsupport::TestDatabase m_db;
    std::vector<std::unique_ptr<ProgramProcess>> m_processes; // last: they end before the folders go
};

class EachProgram : public ProgramsX11, public ::testing::WithParamInterface<Program> {};

std::string programName(const ::testing::TestParamInfo<Program>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::Values(kZarvik, kRayon), programName);

TEST_P(EachProgram, SecondStartRestoresTheMinimisedWindowWithoutOneOfItsOwn) {
    const Program& program = GetParam();
    const QString windowClass = QString::fromLatin1(program.windowClass);
    ProgramProcess& first = start(program);
    const QString window = startMinimised(first, program);
    ASSERT_FALSE(window.isEmpty()) << "no minimised main window";

    x11::WindowCreationWatch watch;
    ASSERT_TRUE(watch.isWatching());
    ProgramProcess& second = start(program);
    expectEndedWithZero(second);
    EXPECT_EQ(watch.created(), QStringList()) << "a window was created during the second start";

    EXPECT_TRUE(x11::waitUntil([&] { return !x11::isHidden(window); })) << "still minimised";
    EXPECT_TRUE(x11::waitUntil([&] { return x11::activeWindow() == window; }))
        << "active " << qPrintable(x11::activeWindow()) << ", expected " << qPrintable(window);
    EXPECT_EQ(x11::windowsOfClass(windowClass), QStringList{window});
    EXPECT_TRUE(first.isRunning());
}

TEST_P(EachProgram, ClosingTheMainWindowEndsWithZero) {
    const Program& program = GetParam();
    ProgramProcess& process = start(program);
    const QString window = waitForMainWindow(process, program);
    ASSERT_FALSE(window.isEmpty());
    x11::close(window);
    expectEndedWithZero(process);
}

// A JPEG for the photo panel.
std::string photoJpeg() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

// Other windows of the program stay open while the main window closes: the grid's find dialog and,
// in tb_zarvik, the photo window, which has no owner. The process ends all the same and frees the guard.
TEST_P(EachProgram, ClosingTheMainWindowEndsWithZeroWhateverElseIsOpen) {
    const Program& program = GetParam();
    testsupport::TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .phone = "11111", .name = "Abramov", .photo = photoJpeg()},
               RawSubscriber{.pid = 2, .phone = "22222", .name = "Borisov"}});
    ProgramProcess& process = start(program, db.dir());
    const QString window = waitForMainWindow(process, program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(x11::waitUntil([&] { return x11::activeWindow() == window; }));

    if (program.hasPhotoWindow) {
        x11::click(window, kPhotoPanel.x(), kPhotoPanel.y()); // the photo window takes the activation
        ASSERT_FALSE(waitForWindowTitled(process, QStringLiteral("Фото")).isEmpty()) << "no photo window";
        ASSERT_TRUE(x11::activate(window));
    }
    x11::pressKeys({QStringLiteral("ctrl+f")});
    ASSERT_FALSE(waitForWindowTitled(process, QStringLiteral("Поиск")).isEmpty()) << "no find dialog";
    x11::close(window);
    expectEndedWithZero(process);

    ProgramProcess& next = start(program, db.dir());
    EXPECT_FALSE(waitForMainWindow(next, program).isEmpty()) << "the next start was not a first start";
}

TEST_P(EachProgram, MissingDatabaseShowsTheErrorBoxOnlyAndEndsWithOne) {
    const Program& program = GetParam();
    const QString windowClass = QString::fromLatin1(program.windowClass);
    const QTemporaryDir emptyDir;
    ASSERT_TRUE(emptyDir.isValid());
    ProgramProcess& failing = start(program, emptyDir.path().toStdString());

    QString box;
    ASSERT_TRUE(x11::waitUntil(
        [&] {
            box = x11::windowsTitledAndPid(kErrorBoxTitle, failing.pid()).value(0);
            return !box.isEmpty() || !failing.isRunning();
        },
        kStartTimeoutMs));
    ASSERT_FALSE(box.isEmpty()) << "ended without the error box, exit code " << failing.exitCode();
    EXPECT_TRUE(x11::waitUntil([&] { return x11::isViewable(box); })) << "the box is not on screen";
    // A main window shown and hidden again would still have its X window.
    EXPECT_EQ(x11::windowsOfClass(windowClass), QStringList());
    EXPECT_EQ(x11::windowsOfPid(failing.pid()), QStringList{box});
    EXPECT_TRUE(failing.isRunning()) << "the box must wait for an answer";

    x11::pressReturn(box);
    ASSERT_TRUE(failing.waitForExit()) << "still running after the box was answered";
    EXPECT_TRUE(failing.exitedNormally());
    EXPECT_EQ(failing.exitCode(), 1);

    ProgramProcess& next = start(program);
    EXPECT_FALSE(waitForMainWindow(next, program).isEmpty()) << "the next start was not a first start";
}

TEST_P(EachProgram, StartAfterKillNineIsAFirstStart) {
    const Program& program = GetParam();
    const QString windowClass = QString::fromLatin1(program.windowClass);
    ProgramProcess& killed = start(program);
    const QString oldWindow = waitForMainWindow(killed, program);
    ASSERT_FALSE(oldWindow.isEmpty());
    killed.killHard();
    ASSERT_TRUE(x11::waitUntil([&] { return x11::windowsOfClass(windowClass).isEmpty(); }));

    ProgramProcess& next = start(program);
    const QString window = waitForMainWindow(next, program);
    ASSERT_FALSE(window.isEmpty()) << "no window after the kill";
    EXPECT_TRUE(next.isRunning());

    // The killed instance's socket was left behind; the new one must answer in its place.
    x11::minimise(window);
    ASSERT_TRUE(x11::waitUntil([&] { return x11::isHidden(window); }));
    ProgramProcess& third = start(program);
    expectEndedWithZero(third);
    EXPECT_TRUE(x11::waitUntil([&] { return !x11::isHidden(window); }))
        << "the new instance was not restored";
    EXPECT_EQ(x11::windowsOfClass(windowClass), QStringList{window});
}

// The user types into the name box, works in another program, comes back and types on: the text goes
// on in the box. Coming back from another window of the program (the grid's find dialog) puts the
// focus on the grid. Tracked through what the grid stores.
TEST_P(EachProgram, OnlyAWindowOfTheProgramHandsTheFocusToTheGridOnItsReturn) {
    const Program& program = GetParam();
    testsupport::TestDatabase db;
    db.insert({
        RawSubscriber{.pid = 1, .phone = "11111", .name = "Petrenko"},
        RawSubscriber{.pid = 2, .phone = "22222", .name = "Petrov A."},
        RawSubscriber{.pid = 3, .phone = "33333", .name = "Petrova B."},
        RawSubscriber{.pid = 4, .phone = "44444", .name = "Ivanov"},
    });
    ProgramProcess& process = start(program, db.dir());
    const QString window = waitForMainWindow(process, program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(x11::waitUntil([&] { return x11::activeWindow() == window; }));

    ASSERT_TRUE(x11::clickAt(window, program.nameBox.x(), program.nameBox.y()));
    x11::typeText(QStringLiteral("Pet"));

    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-center"), QStringLiteral("another program")});
    QString otherWindow;
    ASSERT_TRUE(x11::waitUntil([&] {
        otherWindow = x11::windowsOfClass(QStringLiteral("Xmessage")).value(0);
        return !otherWindow.isEmpty() && x11::isViewable(otherWindow);
    })) << "no window of the other program";
    ASSERT_TRUE(x11::activate(otherWindow)) << "the other program's window did not take the activation";
    // Qt tells the program that none of its windows is active 100 ms after the focus has gone.
    QThread::msleep(500);
    ASSERT_TRUE(x11::activate(window));
    x11::typeText(QStringLiteral("rov")); // "Petrov": Petrov A. and Petrova B. are listed
    x11::pressKeys(QStringList(program.tabsFromNameBoxToGrid, QStringLiteral("Tab")));
    x11::typeText(QStringLiteral("777"));
    x11::pressKeys({QStringLiteral("Down")}); // stores Petrov A.'s number

    x11::pressKeys({QStringLiteral("ctrl+f")});
    QString dialog;
    ASSERT_TRUE(x11::waitUntil([&] {
        dialog = x11::windowsTitledAndPid(QStringLiteral("Поиск"), process.pid()).value(0);
        return !dialog.isEmpty() && x11::activeWindow() == dialog;
    })) << "no find dialog";
    x11::moveTo(dialog, 900, 700); // off the search boxes
    ASSERT_TRUE(x11::clickAt(window, program.streetBox.x(), program.streetBox.y()));
    ASSERT_TRUE(x11::activate(dialog));
    ASSERT_TRUE(x11::activate(window));
    x11::typeText(QStringLiteral("5"));
    x11::pressKeys({QStringLiteral("Down")}); // stores Petrova B.'s number, then starts a new row

    x11::close(window);
    expectEndedWithZero(process);
    other.kill();
    other.waitForFinished();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 4);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 1 AND N_TELEFONA = '11111'"), 1);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND N_TELEFONA = '777'"), 1);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 3 AND N_TELEFONA = '5'"), 1);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 4 AND N_TELEFONA = '44444'"), 1);
}

struct SignalCase {
    const char* name;
    int signo;
};

void PrintTo(const SignalCase& signal, std::ostream* os) {
    *os << signal.name;
}

std::string programAndSignalName(const ::testing::TestParamInfo<std::tuple<Program, SignalCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class EachProgramAndSignal : public ProgramsX11,
                             public ::testing::WithParamInterface<std::tuple<Program, SignalCase>> {};

INSTANTIATE_TEST_SUITE_P(Programs, EachProgramAndSignal,
                         ::testing::Combine(::testing::Values(kZarvik, kRayon),
                                            ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                                              SignalCase{"SIGINT", SIGINT},
                                                              SignalCase{"SIGHUP", SIGHUP})),
                         programAndSignalName);

// A termination request (a logout's SIGTERM, Ctrl+C in the terminal, the terminal closed) ends the
// program as closing its main window does: what was stored stays, the row being edited is dropped.
TEST_P(EachProgramAndSignal, EndsWithZeroKeepingStoredRowsAndDroppingTheEditedOne) {
    const auto& [program, signal] = GetParam();
    ProgramProcess& process = start(program); // Абрамов (PID 2), Акимова (3), Баранова (1)
    const QString window = waitForMainWindow(process, program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(x11::waitUntil([&] { return x11::activeWindow() == window; }));

    ASSERT_TRUE(x11::clickAt(window, program.nameBox.x(), program.nameBox.y()));
    x11::pressKeys(QStringList(program.tabsFromNameBoxToGrid, QStringLiteral("Tab")));
    x11::typeText(QStringLiteral("777"));
    x11::pressKeys({QStringLiteral("Down")}); // stores Абрамов's number
    EXPECT_TRUE(x11::waitUntil([&] {
        return m_db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND N_TELEFONA = '777'") == 1;
    })) << "the first row was not stored";
    x11::typeText(QStringLiteral("555")); // Акимова's number, not stored
    // Handled after the keys before it: once the dialog is there, the row is being edited.
    x11::pressKeys({QStringLiteral("ctrl+f")});
    ASSERT_FALSE(waitForWindowTitled(process, QStringLiteral("Поиск")).isEmpty()) << "no find dialog";

    ASSERT_EQ(::kill(static_cast<pid_t>(process.pid()), signal.signo), 0);
    expectEndedWithZero(process);
    EXPECT_EQ(m_db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND N_TELEFONA = '777'"), 1);
    EXPECT_EQ(m_db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 3 AND N_TELEFONA IS NULL"), 1);
    EXPECT_EQ(m_db.queryInt("SELECT COUNT(*) FROM TSPR"), 3);

    ProgramProcess& next = start(program);
    EXPECT_FALSE(waitForMainWindow(next, program).isEmpty()) << "the next start was not a first start";
}

// The guard is shared by both programs, the restore request goes to one window class only.
class OtherProgram : public ProgramsX11, public ::testing::WithParamInterface<std::pair<Program, Program>> {};

std::string pairName(const ::testing::TestParamInfo<std::pair<Program, Program>>& info) {
    return std::string(info.param.first.name) + "_running_" + info.param.second.name + "_started";
}

INSTANTIATE_TEST_SUITE_P(Programs, OtherProgram,
                         ::testing::Values(std::pair{kZarvik, kRayon}, std::pair{kRayon, kZarvik}), pairName);

TEST_P(OtherProgram, StartEndsSilentlyAndLeavesTheRunningWindowAlone) {
    const auto& [running, started] = GetParam();
    ProgramProcess& first = start(running);
    const QString window = startMinimised(first, running);
    ASSERT_FALSE(window.isEmpty()) << "no minimised main window";
    const QString activeBefore = x11::activeWindow();

    x11::WindowCreationWatch watch;
    ASSERT_TRUE(watch.isWatching());
    ProgramProcess& other = start(started);
    expectEndedWithZero(other);
    EXPECT_EQ(watch.created(), QStringList()) << "a window was created during the other program's start";

    EXPECT_TRUE(x11::isHidden(window)) << "the running window was restored";
    EXPECT_EQ(x11::activeWindow(), activeBefore);
    EXPECT_EQ(x11::windowsOfClass(QString::fromLatin1(started.windowClass)), QStringList());
    EXPECT_TRUE(first.isRunning());
}

TEST_F(ProgramsX11, OfTwoSimultaneousStartsExactlyOneKeepsRunning) {
    ProgramProcess& a = start(kZarvik);
    ProgramProcess& b = start(kZarvik);
    ASSERT_TRUE(x11::waitUntil([&] { return !a.isRunning() || !b.isRunning(); }, kStartTimeoutMs))
        << "both kept running";
    ProgramProcess& ended = a.isRunning() ? b : a;
    ProgramProcess& survivor = a.isRunning() ? a : b;
    ASSERT_TRUE(survivor.isRunning()) << "both ended";
    EXPECT_TRUE(ended.exitedNormally());
    EXPECT_EQ(ended.exitCode(), 0);

    const QString window = waitForMainWindow(survivor, kZarvik);
    ASSERT_FALSE(window.isEmpty()) << "the remaining start shows no window";
    EXPECT_EQ(x11::windowsOfClass(QString::fromLatin1(kZarvik.windowClass)), QStringList{window});
    EXPECT_TRUE(survivor.isRunning());
}

// Client-area centres of the group box's buttons (the left panel starts at the window's left edge).
struct GroupBoxPoint {
    int x, y;
};
constexpr int kGroupBoxLeft = 9, kGroupBoxTop = 208;
constexpr GroupBoxPoint groupBoxButton(int left, int top, int width) {
    return {kGroupBoxLeft + left + width / 2, kGroupBoxTop + top + 10};
}
constexpr GroupBoxPoint kFriendsButton = groupBoxButton(8, 47, 91);  // BitBtn1
constexpr GroupBoxPoint kFriendsMember = groupBoxButton(99, 47, 23); // SpeedButton1
constexpr GroupBoxPoint kWorkMember = groupBoxButton(99, 71, 23);    // SpeedButton3
constexpr GroupBoxPoint kWholeBase = groupBoxButton(8, 23, 113);     // BitBtn6
constexpr GroupBoxPoint kClearGroups = groupBoxButton(8, 150, 114);  // BitBtn5

TEST_F(ProgramsX11, GroupsClickedThroughReachTheDatabaseFile) {
    std::filesystem::create_directories(m_db.dir() / "img");
    for (const char* name : {"add.bmp", "del.bmp"})
        std::filesystem::copy_file(std::filesystem::path(ZARVIK_GLYPH_DIR) / name, m_db.dir() / "img" / name);
    m_db.execute("UPDATE TSPR SET UCHEBA = 1 WHERE PID = 1");
    // Each subscriber's flags as friends, work, relatives, study digits.
    auto flags = [&] {
        std::string out;
        for (int pid = 1; pid <= 3; ++pid) {
            const auto v =
                m_db.queryInt("SELECT DRUGI * 1000 + RABOTA * 100 + RODICHI * 10 + UCHEBA FROM TSPR "
                              "WHERE PID = " +
                              std::to_string(pid));
            char digits[8];
            std::snprintf(digits, sizeof digits, "%s%04d", pid > 1 ? " " : "", static_cast<int>(v));
            out += digits;
        }
        return out;
    };
    auto click = [](const QString& window, GroupBoxPoint at) { x11::click(window, at.x, at.y); };
    ASSERT_EQ(flags(), "0001 0000 1000");

    ProgramProcess& process = start(kZarvik);
    const QString window = waitForMainWindow(process, kZarvik);
    ASSERT_FALSE(window.isEmpty());

    click(window, kFriendsButton); // lists Акимова, the only friend
    click(window, kWorkMember);    // and puts her into work
    EXPECT_TRUE(x11::waitUntil([&] { return flags() == "0001 0000 1100"; })) << flags();
    click(window, kFriendsMember); // takes her out of the shown friends
    EXPECT_TRUE(x11::waitUntil([&] { return flags() == "0001 0000 0100"; })) << flags();
    click(window, kWholeBase);
    click(window, kClearGroups);
    QString question;
    ASSERT_TRUE(x11::waitUntil([&] {
        question = x11::windowsTitledAndPid(QString::fromUtf8("Сообщение"), process.pid()).value(0);
        return !question.isEmpty() && x11::isViewable(question);
    })) << "no question box";
    x11::pressReturn(question); // Yes is the default button
    EXPECT_TRUE(x11::waitUntil([&] { return flags() == "0000 0000 0000"; })) << flags();
    EXPECT_TRUE(process.isRunning());
    EXPECT_TRUE(x11::windowsTitledAndPid(QString::fromUtf8("ПТС.ZaRVIK"), process.pid()).isEmpty())
        << "an error box appeared";
}

} // namespace
