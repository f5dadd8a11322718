// Two workplaces on one directory held by a real, private Firebird server: both programs run as real
// processes under Xvfb, each with its own guard folder (as on two machines), in folders without a
// database file, pointed at the server by ZARVIK_DATABASE. Run through tests/support/with-xvfb.sh.
#include "tests/programs/ProgramProcess.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/X11Desktop.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbService.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/CredentialsFile.h"
#include "tools/DirectorySchema.h"
#include "tools/ServerSetup.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::FirebirdServer;

constexpr int kStartTimeoutMs = 30000;

// Where things are in the personal window, in its own coordinates (the designer's layout).
constexpr int kPhoneBoxX = 165, kPhoneBoxY = 30;     // Edit1, the telephone search box
constexpr int kFirstPhoneX = 182, kFirstPhoneY = 96; // the telephone cell of the grid's first row

QString xdotool(const QStringList& args) {
    return x11::runTool(QStringLiteral("xdotool"), args);
}

// Real input to one window: activate it, then click, type or press.
void clickAt(const QString& window, int x, int y) {
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("mousemove"),
             QStringLiteral("--window"), window, QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
    // A click right before typing can be handled after the first keys.
    QThread::msleep(300);
}

void typeInto(const QString& window, const QString& text) {
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("type"),
             QStringLiteral("--delay"), QStringLiteral("60"), text});
}

void press(const QString& window, const QString& keys) {
    xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"), keys});
    QThread::msleep(200);
}

QString clipboard() {
    return x11::runTool(QStringLiteral("xclip"),
                        {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

// A marker in the clipboard, so an old value cannot pass for a fresh copy.
void clearClipboard() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.write("-");
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
}

// Whether the first row's telephone cell shows this value, read through the grid's copy key. The
// program takes the clipboard when it handles the key, which can be after xclip asks.
bool showsFirstPhone(const QString& window, const QString& expected) {
    clearClipboard();
    clickAt(window, kFirstPhoneX, kFirstPhoneY);
    press(window, QStringLiteral("ctrl+c"));
    QString shown;
    const bool same = x11::waitUntil(
        [&] {
            shown = clipboard();
            return shown == expected;
        },
        5000);
    if (!same)
        ADD_FAILURE() << "first row shows " << qPrintable(shown) << ", expected " << qPrintable(expected);
    return same;
}

// Types into the telephone search box after emptying it: one re-query per keystroke.
void searchPhone(const QString& window, const QString& text) {
    clickAt(window, kPhoneBoxX, kPhoneBoxY);
    press(window, QStringLiteral("ctrl+a"));
    typeInto(window, text);
}

class ServerWorkplaces : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no DISPLAY; run through tests/support/with-xvfb.sh";
        ASSERT_TRUE(x11::toolsAvailable()) << "xdotool, xprop, xwininfo, xev or stdbuf missing";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "xclip missing";
        ASSERT_TRUE(m_folder.isValid());

        // What an administrator does with zarvik_db: the user and its credentials file (in the config
        // folder of this test and of both workplaces), the alias, the directory.
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        m_server = std::make_unique<FirebirdServer>();
        m_server->addAliasLine(
            tools::databasesConfLine((m_server->dataDir() / "ZARVIK.FDB").string(), "zarvik"));
        tools::AdminCredentials admin;
        admin.password = FirebirdServer::kAdminPassword;
        const std::string password = tools::randomPassword();
        tools::setUpDirectoryUser(m_server->address(), admin, password);
        tools::writeCredentialsFile(ServerCredentials::userFile(),
                                    {tools::DirectoryDatabase::kUser, password}, {});
        tools::DirectoryDatabase::createOnServer(directory(), admin.user, admin.password);
        execute("INSERT INTO TSPR (PID, N_TELEFONA, FIO, DRUGI, RABOTA, RODICHI, UCHEBA) "
                "VALUES (gen_id(GEN_PID, 1), '11111', 'Alpha', 0, 0, 0, 0)");
        execute("INSERT INTO TSPR (PID, N_TELEFONA, FIO, DRUGI, RABOTA, RODICHI, UCHEBA) "
                "VALUES (gen_id(GEN_PID, 1), '22222', 'Beta', 0, 0, 0, 0)");
    }

    void TearDown() override {
        for (const auto& workplace : m_workplaces) {
            if (workplace->process && workplace->process->isRunning()) {
                for (const QString& window : x11::windowsOfPid(workplace->process->pid()))
                    x11::close(window);
                workplace->process->waitForExit(10000);
            }
        }
        m_workplaces.clear(); // killed if still running, before the server goes
        m_server.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    std::string directory() const { return m_server->address() + ":zarvik"; }

    fb::Attachment attach() const { return tools::DirectoryDatabase::attach(directory()); }

    void execute(const std::string& sql) const {
        fb::Attachment att = attach();
        fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
        att.executeImmediate(tr, sql);
        tr.commit();
    }

    std::int64_t count(const std::string& where) const {
        fb::Attachment att = attach();
        fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
        return fb::queryInt(att, tr, "SELECT COUNT(*) FROM TSPR WHERE " + where);
    }

    struct Workplace {
        QTemporaryDir runtime; // its own guard folder, as on another machine
        std::unique_ptr<ProgramProcess> process;
        QString window;
    };

    // Starts tb_zarvik on the server's directory and waits for its window.
    Workplace& startWorkplace() {
        auto& workplace = *m_workplaces.emplace_back(std::make_unique<Workplace>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), workplace.runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ZARVIK_DATABASE"), QString::fromStdString(directory()));
        workplace.process =
            std::make_unique<ProgramProcess>(QStringLiteral(TB_ZARVIK_PATH), m_folder.path(), env);
        workplace.window =
            waitForMainWindow(*workplace.process, QStringLiteral("TGlFrameFull"), kStartTimeoutMs);
        return workplace;
    }

    // A viewable window of a running program whose name matches pattern (xdotool's), once on screen.
    static QString waitForWindowNamed(ProgramProcess& process, const QString& pattern) {
        QString found;
        x11::waitUntil(
            [&] {
                for (const QString& w : xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern})
                                            .split(u'\n', Qt::SkipEmptyParts)) {
                    if (x11::pidOfWindow(w) == process.pid() && x11::isViewable(w))
                        found = w;
                }
                return !found.isEmpty() || !process.isRunning();
            },
            kStartTimeoutMs);
        return found;
    }

    // The standard error box of a running program (captioned with the application title), once on screen.
    static QString waitForErrorBox(ProgramProcess& process) {
        return waitForWindowNamed(process, QStringLiteral("\\.ZaRVIK$"));
    }

    // The box waits for its answer; then it goes and the program runs on.
    static void answerErrorBox(const QString& box) {
        x11::pressReturn(box);
        x11::waitUntil([&] { return !x11::isViewable(box); });
    }

    // Closing the window ends the program normally, with 0.
    static void closeAndExpectExitZero(Workplace& workplace) {
        x11::close(workplace.window);
        ASSERT_TRUE(workplace.process->waitForExit(kStartTimeoutMs))
            << "kept running after its window was closed";
        EXPECT_TRUE(workplace.process->exitedNormally());
        EXPECT_EQ(workplace.process->exitCode(), 0);
    }

    QTemporaryDir m_folder; // the current folder of both programs: no database file in it
    QTemporaryDir m_config; // XDG_CONFIG_HOME: the credentials file
    std::unique_ptr<FirebirdServer> m_server;
    std::vector<std::unique_ptr<Workplace>> m_workplaces;
};

TEST_F(ServerWorkplaces, EditIsSeenAfterRequeryAndAConflictLosesNothing) {
    Workplace& a = startWorkplace();
    Workplace& b = startWorkplace();
    ASSERT_FALSE(a.window.isEmpty()) << "the first workplace shows no window";
    ASSERT_FALSE(b.window.isEmpty()) << "the second workplace shows no window";
    ASSERT_TRUE(showsFirstPhone(b.window, QStringLiteral("11111")));

    // A changes Alpha's number; moving to the next row posts and commits it.
    clickAt(a.window, kFirstPhoneX, kFirstPhoneY);
    typeInto(a.window, QStringLiteral("33333"));
    press(a.window, QStringLiteral("Down"));
    ASSERT_TRUE(x11::waitUntil([&] { return count("PID = 1 AND N_TELEFONA = '33333'") == 1; }))
        << "the edit did not reach the server";

    // B still shows what it read; its next re-query shows A's change.
    EXPECT_TRUE(showsFirstPhone(b.window, QStringLiteral("11111")));
    searchPhone(b.window, QStringLiteral("333"));
    EXPECT_TRUE(showsFirstPhone(b.window, QStringLiteral("33333")));

    // Another connection holds a change of Beta, not yet committed; B changes Beta too.
    fb::Attachment other = attach();
    fb::Transaction held(other, {"write", "nowait", "read_committed", "rec_version"});
    other.executeImmediate(held, "UPDATE TSPR SET N_TELEFONA = '44444' WHERE PID = 2");
    searchPhone(b.window, QStringLiteral("222"));
    ASSERT_TRUE(showsFirstPhone(b.window, QStringLiteral("22222")));
    typeInto(b.window, QStringLiteral("55555"));
    press(b.window, QStringLiteral("Down")); // the last row: posts before a new row would start

    QString box = waitForErrorBox(*b.process);
    ASSERT_FALSE(box.isEmpty()) << "no error box for the conflict";
    // Its text is checked where the dataset meets the same conflict (server_tests).
    EXPECT_TRUE(b.process->isRunning());
    answerErrorBox(box);

    // Once the other change is committed, B's post is refused instead of overwriting it unseen.
    held.commit();
    press(b.window, QStringLiteral("Down"));
    box = waitForErrorBox(*b.process);
    ASSERT_FALSE(box.isEmpty()) << "the other connection's committed change was overwritten";
    answerErrorBox(box);
    EXPECT_EQ(count("PID = 2 AND N_TELEFONA = '44444'"), 1);

    // A re-query shows the other's number; B's number typed over it is stored.
    searchPhone(b.window, QStringLiteral("444"));
    ASSERT_TRUE(showsFirstPhone(b.window, QStringLiteral("44444")));
    typeInto(b.window, QStringLiteral("55555"));
    press(b.window, QStringLiteral("Down"));
    EXPECT_TRUE(x11::waitUntil([&] { return count("PID = 2 AND N_TELEFONA = '55555'") == 1; }))
        << "the second workplace's change was lost";
    EXPECT_EQ(count("PID = 1 AND N_TELEFONA = '33333'"), 1);
}

TEST_F(ServerWorkplaces, StoppedServerGivesErrorBoxesAndNoHang) {
    Workplace& a = startWorkplace();
    ASSERT_FALSE(a.window.isEmpty());

    m_server->stop();
    searchPhone(a.window, QStringLiteral("1"));
    QString box = waitForErrorBox(*a.process);
    ASSERT_FALSE(box.isEmpty()) << "no error box after the server stopped";
    ASSERT_TRUE(a.process->isRunning());
    answerErrorBox(box);

    // The connection is never re-established: the next action after the server is back says so.
    m_server->start();
    searchPhone(a.window, QStringLiteral("2"));
    box = waitForErrorBox(*a.process);
    ASSERT_FALSE(box.isEmpty()) << "no error box after the server came back";
    ASSERT_TRUE(a.process->isRunning());
    answerErrorBox(box);

    x11::close(a.window);
    ASSERT_TRUE(a.process->waitForExit(kStartTimeoutMs)) << "kept running after its window was closed";
    EXPECT_TRUE(a.process->exitedNormally());
}

TEST_F(ServerWorkplaces, AServerThatStopsAnsweringIsGivenUpAndTheProgramStillCloses) {
    Workplace& a = startWorkplace();
    ASSERT_FALSE(a.window.isEmpty());

    // The server process stands still with its connections open: nothing ever answers the program.
    m_server->freeze();
    searchPhone(a.window, QStringLiteral("1"));
    const QString box = waitForErrorBox(*a.process);
    m_server->thaw();
    ASSERT_FALSE(box.isEmpty()) << "no error box: the call to the silent server was not given up";
    ASSERT_TRUE(a.process->isRunning());
    answerErrorBox(box);
    closeAndExpectExitZero(a);
}

TEST_F(ServerWorkplaces, AKeyWhileTheListIsReadFromASilentServerWaitsAnsweringAndEscGivesTheServerUp) {
    // Enough rows that the start-up list is still being read when the server freezes.
    execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300000) DO BEGIN "
            "INSERT INTO TSPR (PID, N_TELEFONA, FIO, DRUGI, RABOTA, RODICHI, UCHEBA) "
            "VALUES (gen_id(GEN_PID, 1), '12345', 'Silent ' || :I, 0, 0, 0, 0); I = I + 1; END END");
    Workplace& a = startWorkplace();
    ASSERT_FALSE(a.window.isEmpty());
    m_server->freeze();

    // The search stops the reading, which waits inside a fetch the server never answers: the window
    // answers, and after half a second the wait shows.
    clickAt(a.window, kPhoneBoxX, kPhoneBoxY);
    typeInto(a.window, QStringLiteral("1"));
    const QString wait = waitForWindowNamed(*a.process, QStringLiteral("^Чтение записей$"));
    ASSERT_FALSE(wait.isEmpty()) << "no wait shown while the silent server was waited for";
    clickAt(a.window, kFirstPhoneX, kFirstPhoneY); // taken and dropped meanwhile

    // Esc gives the server up: the connection is closed, and the search that follows says so.
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), wait, QStringLiteral("Escape")});
    const QString box = waitForErrorBox(*a.process);
    m_server->thaw();
    ASSERT_FALSE(box.isEmpty()) << "no error box after the silent server was given up";
    ASSERT_TRUE(a.process->isRunning());
    answerErrorBox(box);
    closeAndExpectExitZero(a);
}

} // namespace
