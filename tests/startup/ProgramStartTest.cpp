// The start-up sequence with stand-in parts (plain widgets, no database): how a running program ends,
// and what its command line is answered with. On the offscreen platform, each test with its own guard folder.
#include "startup/ProgramStart.h"
#include "startup/CommandLine.h"
#include "zarvik/Version.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Ends the loop with 99 should nothing else end it: a failure, not a hang.
constexpr int kGuardMs = 20000;
constexpr int kGuardExit = 99;

class CloseCounter : public QObject {
public:
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        closes += event->type() == QEvent::Close;
        return false;
    }
};

// A main window and, when asked, a second window without an owner (as the photo window is).
class StandInParts : public ProgramParts {
public:
    std::function<void(StandInParts&)> whenCreated;
    bool withOwnerlessWindow = false;

    void createAll() override {
        m_main = std::make_unique<QWidget>();
        m_main->installEventFilter(&m_mainCloses);
        if (withOwnerlessWindow) {
            m_other = std::make_unique<QWidget>();
            m_other->show();
        }
        QTimer::singleShot(kGuardMs, [] { QCoreApplication::exit(kGuardExit); });
        if (whenCreated)
            whenCreated(*this);
    }
    QWidget* mainWindow() const override { return m_main.get(); }
    void destroyAll() override {
        if (m_main) {
            m_mainWasShown = m_main->windowHandle() != nullptr;
            m_otherStillShown = m_other && m_other->isVisible();
        }
        m_other.reset();
        m_main.reset();
    }

    int mainCloses() const { return m_mainCloses.closes; }
    bool mainWasShown() const { return m_mainWasShown; }
    bool otherStillShown() const { return m_otherStillShown; }

private:
    CloseCounter m_mainCloses;
    std::unique_ptr<QWidget> m_main, m_other;
    bool m_mainWasShown = false;
    bool m_otherStillShown = false;
};

int run(StandInParts& parts) {
    static char name[] = "tb_zarvik";
    char* argv[] = {name, nullptr};
    return runProgram(1, argv, {{"tb_zarvik", "Тест"}, QStringLiteral("Тест"), QStringLiteral("TTestFrame")},
                      parts);
}

TEST(ProgramEnd, ClosingTheMainWindowEndsWithZeroWhileAWindowWithoutOwnerIsOpen) {
    StandInParts parts;
    parts.withOwnerlessWindow = true;
    parts.whenCreated = [](StandInParts& p) { QTimer::singleShot(0, p.mainWindow(), &QWidget::close); };
    EXPECT_EQ(run(parts), 0);
    EXPECT_TRUE(parts.otherStillShown()) << "the other window was closed first: nothing was shown";
}

struct SignalCase {
    const char* name;
    int signo;
};

void PrintTo(const SignalCase& signal, std::ostream* os) {
    *os << signal.name;
}

std::string signalName(const ::testing::TestParamInfo<SignalCase>& info) {
    return info.param.name;
}

class EachSignal : public ::testing::TestWithParam<SignalCase> {};

INSTANTIATE_TEST_SUITE_P(Signals, EachSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         signalName);

TEST_P(EachSignal, WhileRunningClosesTheMainWindowAndEndsWithZero) {
    const int signo = GetParam().signo;
    StandInParts parts;
    parts.withOwnerlessWindow = true;
    parts.whenCreated = [signo](StandInParts&) { QTimer::singleShot(0, [signo] { std::raise(signo); }); };
    EXPECT_EQ(run(parts), 0);
    EXPECT_EQ(parts.mainCloses(), 1) << "not ended as a close of the main window";
}

// Before the message loop runs, a request is kept until it does, and no window is shown.
TEST_P(EachSignal, DuringTheStartUpEndsWithZeroWithoutShowingTheWindow) {
    const int signo = GetParam().signo;
    StandInParts parts;
    parts.whenCreated = [signo](StandInParts&) { std::raise(signo); };
    EXPECT_EQ(run(parts), 0);
    EXPECT_FALSE(parts.mainWasShown());
}

// A start-up that fails while a termination request waits ends quietly: the user has asked for the end.
TEST(ProgramEnd, SignalWithAFailingStartUpEndsWithZeroWithoutTheErrorBox) {
    StandInParts parts;
    parts.whenCreated = [](StandInParts&) {
        std::raise(SIGTERM);
        throw std::runtime_error("connection shutdown");
    };
    EXPECT_EQ(run(parts), 0);
}

// The signals are blocked while the program runs and given back at its end; one that came during the
// clean-up is taken by it rather than left to end the process afterwards.
TEST(ProgramEnd, SignalsAreGivenBackAfterTheEnd) {
    StandInParts parts;
    parts.whenCreated = [](StandInParts& p) {
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QObject::connect(p.mainWindow(), &QObject::destroyed, [] { std::raise(SIGHUP); });
    };
    ASSERT_EQ(run(parts), 0);
    sigset_t blocked, pending;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    ::sigpending(&pending);
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_FALSE(sigismember(&blocked, signo)) << signo;
        EXPECT_FALSE(sigismember(&pending, signo)) << signo;
    }
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<int> exitCode;
    bool printsOut, printsErr;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<CommandLineCase>& info) {
    return info.param.name;
}

class EachCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

INSTANTIATE_TEST_SUITE_P(
    CommandLine, EachCommandLine,
    ::testing::Values(CommandLineCase{"none", {}, std::nullopt, false, false},
                      CommandLineCase{"help", {"--help"}, 0, true, false},
                      CommandLineCase{"version", {"--version"}, 0, true, false},
                      CommandLineCase{
                          "qt_options",
                          {"-platform", "xcb", "--style", "Fusion", "-reverse", "-stylesheet=a.qss"},
                          std::nullopt,
                          false,
                          false},
                      CommandLineCase{"help_after_qt_option", {"-platform", "xcb", "--help"}, 0, true, false},
                      CommandLineCase{"qt_option_without_value", {"-platform"}, 2, false, true},
                      CommandLineCase{"unknown_option", {"--database=x.fdb"}, 2, false, true},
                      CommandLineCase{"unknown_before_help", {"-x", "--help"}, 2, false, true},
                      CommandLineCase{"help_before_unknown", {"--help", "-x"}, 0, true, false},
                      CommandLineCase{"operand", {"ZARVIK.FDB"}, 2, false, true},
                      CommandLineCase{"abbreviated_help", {"--hel"}, 2, false, true}),
    caseName);

TEST_P(EachCommandLine, IsAnsweredOrLeftToTheProgram) {
    const CommandLineCase& c = GetParam();
    std::ostringstream out, err;
    EXPECT_EQ(answerCommandLine(c.args, {"tb_zarvik", "Тест"}, out, err), c.exitCode);
    EXPECT_EQ(!out.str().empty(), c.printsOut) << out.str();
    EXPECT_EQ(!err.str().empty(), c.printsErr) << err.str();
    if (c.printsErr) {
        EXPECT_EQ(err.str().rfind("tb_zarvik: ", 0), 0u) << err.str();
    }
}

TEST(CommandLine, VersionIsTheProjectsOnOneLine) {
    std::ostringstream out, err;
    answerCommandLine({"--version"}, {"tb_zarvik_rayon", "Тест"}, out, err);
    EXPECT_EQ(out.str(), std::string("tb_zarvik_rayon ") + zarvik::kVersion + "\n");
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The guard's lock and socket stay in a folder of this process.
    const testsupport::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
