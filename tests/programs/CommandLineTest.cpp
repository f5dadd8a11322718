// The programs and zarvik_db as built, as real processes without a display: their command lines, and
// zarvik_db stopped by a signal.
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "zarvik/Version.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>

#include <filesystem>
#include <string>

namespace {

struct Command {
    const char* name;
    const char* path;
};

void PrintTo(const Command& command, std::ostream* os) {
    *os << command.name;
}

const Command kZarvik{"tb_zarvik", TB_ZARVIK_PATH};
const Command kRayon{"tb_zarvik_rayon", TB_ZARVIK_RAYON_PATH};
const Command kZarvikDb{"zarvik_db", ZARVIK_DB_PATH};

struct Outcome {
    bool finished = false;
    bool exitedNormally = false;
    int exitCode = -1;
    std::string out, err;
};

bool isEmptyDir(const std::filesystem::path& dir) {
    return std::filesystem::is_empty(dir);
}

// Nothing the programs could reach: no display, no server, a guard folder and a working folder of
// the test's own, both empty.
class CommandLines : public ::testing::Test {
protected:
    Outcome run(const Command& command, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZARVIK_DATABASE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_runtime.path().string()));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(m_work.path().string()));
        process.start(QString::fromLocal8Bit(command.path), args);
        Outcome outcome;
        outcome.finished = process.waitForFinished(60000);
        if (!outcome.finished) {
            process.kill();
            process.waitForFinished();
        }
        outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.out = process.readAllStandardOutput().toStdString();
        outcome.err = process.readAllStandardError().toStdString();
        return outcome;
    }

    testsupport::TempDir m_runtime, m_work;
};

struct Asked {
    Command command;
    const char* option;
};

void PrintTo(const Asked& asked, std::ostream* os) {
    *os << asked.command.name << ' ' << asked.option;
}

std::string askedName(const ::testing::TestParamInfo<Asked>& info) {
    return std::string(info.param.command.name) + "_" + (info.param.option + 2);
}

std::string commandName(const ::testing::TestParamInfo<Command>& info) {
    return info.param.name;
}

class HelpAndVersion : public CommandLines, public ::testing::WithParamInterface<Asked> {};

INSTANTIATE_TEST_SUITE_P(Commands, HelpAndVersion,
                         ::testing::Values(Asked{kZarvik, "--help"}, Asked{kZarvik, "--version"},
                                           Asked{kRayon, "--help"}, Asked{kRayon, "--version"},
                                           Asked{kZarvikDb, "--help"}, Asked{kZarvikDb, "--version"}),
                         askedName);

// Answered on stdout with 0 before anything starts: without a display the application object would
// abort, and the guard and the database would leave files behind.
TEST_P(HelpAndVersion, AreAnsweredWithoutTouchingAnything) {
    const Asked& asked = GetParam();
    const Outcome outcome = run(asked.command, {QString::fromLatin1(asked.option)});
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.exitedNormally);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.err, "");
    if (std::string(asked.option) == "--version") {
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')),
                  std::string(asked.command.name) + " " + zarvik::kVersion);
    }
    EXPECT_TRUE(isEmptyDir(m_runtime.path())) << "the guard was looked at";
    EXPECT_TRUE(isEmptyDir(m_work.path())) << "something was written in the working folder";
}

class EachProgram : public CommandLines, public ::testing::WithParamInterface<Command> {};

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, ::testing::Values(kZarvik, kRayon), commandName);

TEST_P(EachProgram, AWrongCommandLineEndsWithTwoBeforeAnythingStarts) {
    for (const QStringList& args : {QStringList{QStringLiteral("--databse")}, QStringList{"ZARVIK.FDB"}}) {
        const Outcome outcome = run(GetParam(), args);
        ASSERT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.exitedNormally);
        EXPECT_EQ(outcome.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind(std::string(GetParam().name) + ": ", 0), 0u) << outcome.err;
    }
    EXPECT_TRUE(isEmptyDir(m_runtime.path()));
    EXPECT_TRUE(isEmptyDir(m_work.path()));
}

// The message names what is wrong: an unknown option or command is not a missing file.
TEST_F(CommandLines, ZarvikDbNamesTheWrongWord) {
    const struct {
        QStringList args;
        std::string message;
    } cases[] = {
        {{QStringLiteral("--databse")}, "zarvik_db: unknown option '--databse'\n"},
        {{QStringLiteral("--databse"), QStringLiteral("X.FDB")}, "zarvik_db: unknown option '--databse'\n"},
        {{QStringLiteral("prnt")}, "zarvik_db: unknown command 'prnt'\n"},
        {{QStringLiteral("print")}, "zarvik_db: no DATABASE\n"},
        {{}, "zarvik_db: no command\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(kZarvikDb, c.args);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), c.message);
    }
    EXPECT_TRUE(isEmptyDir(m_work.path()));
}

// A large generate stopped with Ctrl+C after its first commit: the rows committed stay as a whole
// directory (the programs' next key follows them, the name index is active again), the rest is gone.
TEST(ZarvikDbInterrupted, GenerateKeepsTheCommittedRowsAsAWholeDirectory) {
    const testsupport::TestDatabase db;
    constexpr int kCommitEvery = 50000;
    QProcess process;
    process.setReadChannel(QProcess::StandardError);
    // As from a terminal: a test run in the background would pass an ignored SIGINT on.
    process.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
    process.start(QString::fromLocal8Bit(ZARVIK_DB_PATH),
                  {QStringLiteral("generate"), QString::fromStdString(db.path()), QStringLiteral("--count"),
                   QStringLiteral("5000000")});
    ASSERT_TRUE(process.waitForStarted());
    // The progress line after the first commit.
    QByteArray progress;
    while (!progress.contains(" / ") && process.waitForReadyRead(120000))
        progress += process.readAll();
    ASSERT_TRUE(progress.contains(" / ")) << "no commit: " << progress.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(300000)) << "did not stop";
    progress += process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + SIGINT);
    EXPECT_NE(progress.indexOf("zarvik_db: interrupted: "), -1) << progress.toStdString();

    const std::int64_t rows = db.queryInt("SELECT COUNT(*) FROM TSPR");
    EXPECT_GE(rows, kCommitEvery);
    EXPECT_LT(rows, 5000000);
    EXPECT_EQ(rows % kCommitEvery, 0);
    EXPECT_EQ(db.queryInt("SELECT MAX(PID) FROM TSPR"), rows);
    EXPECT_EQ(db.queryInt("SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"), rows);
    EXPECT_EQ(db.queryInt("SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                          "WHERE RDB$INDEX_NAME = 'TSPR_FIO'"),
              0);
}

} // namespace
