// A directory held by a real, private Firebird server: the database tool sets the server up, the data
// module reaches the directory through ZARVIK_DATABASE, and the server's own errors keep their form.
#include "data/DataModule2.h"
#include "data/Search.h"
#include "data/ServerCredentials.h"
#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbService.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/TempDir.h"
#include "tools/DirectorySchema.h"
#include "tools/ServerSetup.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using testsupport::FirebirdServer;
using testsupport::TempDir;

struct ToolRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// input: one line for the tool's standard input.
ToolRun zarvikDb(const std::string& args, const std::string& input = {}) {
    ToolRun run;
    const std::string feed = input.empty() ? std::string() : "printf '%s\\n' '" + input + "' | ";
    FILE* pipe = ::popen((feed + ZARVIK_DB_PATH + " " + args + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Sets ZARVIK_DATABASE for one data module's creation.
class ScopedDatabaseVariable {
public:
    explicit ScopedDatabaseVariable(const std::string& value) {
        ::setenv("ZARVIK_DATABASE", value.c_str(), 1);
    }
    ~ScopedDatabaseVariable() { ::unsetenv("ZARVIK_DATABASE"); }
    ScopedDatabaseVariable(const ScopedDatabaseVariable&) = delete;
    ScopedDatabaseVariable& operator=(const ScopedDatabaseVariable&) = delete;
};

void writeText(const std::filesystem::path& file, const std::string& text, mode_t mode) {
    std::ofstream(file, std::ios::trunc) << text;
    std::filesystem::permissions(file, static_cast<std::filesystem::perms>(mode));
}

int linesStartingWith(const std::filesystem::path& conf, const std::string& start) {
    std::istringstream lines(testsupport::readFile(conf));
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// One server for the whole suite: starting one costs about a second. The programs' login goes to the
// suite's own config folder (XDG_CONFIG_HOME), where the data module looks first.
class ServerDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config = std::make_unique<TempDir>();
        ::setenv("XDG_CONFIG_HOME", config->path().c_str(), 1);
        server = std::make_unique<FirebirdServer>();
        const ToolRun user =
            zarvikDb("adduser " + server->address() + " --admin-password-file " +
                     server->adminPasswordFile().string() + " --credentials " + credentialsFile().string());
        ASSERT_EQ(user.exitCode, 0) << user.output;
        // The alias step twice, as an administrator may: the second changes nothing.
        const std::string alias = "alias " + (server->dataDir() / "ZARVIK.FDB").string() + " --conf " +
                                  server->databasesConf().string();
        for (int i = 0; i < 2; ++i) {
            const ToolRun run = zarvikDb(alias);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(run.output.find(i == 0 ? ": added zarvik = " : ": already has zarvik = "),
                      std::string::npos)
                << run.output;
        }
        server->databasesConfChanged();
        const ToolRun create = zarvikDb("create " + directory() + " --admin-password-file " +
                                        server->adminPasswordFile().string());
        ASSERT_EQ(create.exitCode, 0) << create.output;
    }
    static void TearDownTestSuite() {
        server.reset();
        ::unsetenv("XDG_CONFIG_HOME");
        config.reset();
    }

    static std::filesystem::path credentialsFile() { return ServerCredentials::userFile(); }

    static std::string directory() { return server->address() + ":zarvik"; }

    static fb::Attachment attach() { return tools::DirectoryDatabase::attach(directory()); }

    static void execute(const std::string& sql) {
        fb::Attachment att = attach();
        fb::Transaction tr(att, {"write", "nowait", "read_committed", "rec_version"});
        att.executeImmediate(tr, sql);
        tr.commit();
    }

    static std::int64_t queryInt(const std::string& sql) {
        fb::Attachment att = attach();
        fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
        return fb::queryInt(att, tr, sql);
    }

    static std::string openingError(const std::string& database) {
        ScopedDatabaseVariable variable(database);
        try {
            TDataModule2 dm(DirectoryVariant::Personal);
        } catch (const DbError& e) {
            return e.message().toStdString();
        }
        return "(opened)";
    }

    static inline std::unique_ptr<TempDir> config;
    static inline std::unique_ptr<FirebirdServer> server;
};

TEST_F(ServerDirectory, ToolCreatedTheUserAndTheDirectoryThroughTheServer) {
    // The database file belongs to the server, in the folder the alias line names.
    EXPECT_TRUE(std::filesystem::exists(server->dataDir() / "ZARVIK.FDB"));
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM TSPR"), 0);
    EXPECT_EQ(queryInt("SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"), 0);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM RDB$DATABASE WHERE CURRENT_USER = 'PELMS'"), 1);

    // The server's own secret: not the programs' fixed one, readable by the user alone.
    const ServerCredentials login = ServerCredentials::read(credentialsFile());
    EXPECT_EQ(login.user, "pelms");
    EXPECT_EQ(login.password.size(), 24u);
    EXPECT_NE(login.password, "tramvino");
    struct stat st {};
    ASSERT_EQ(::stat(credentialsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Once more: the user exists, a new password is set and written; the old one no longer logs in.
    const ToolRun again =
        zarvikDb("adduser " + server->address() + " --admin-password-file " +
                 server->adminPasswordFile().string() + " --credentials " + credentialsFile().string());
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("password set"), std::string::npos) << again.output;
    EXPECT_NE(ServerCredentials::read(credentialsFile()).password, login.password);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM TSPR"), 0);

    // An existing directory is not created over.
    const ToolRun create =
        zarvikDb("create " + directory() + " --admin-password-file " + server->adminPasswordFile().string());
    EXPECT_EQ(create.exitCode, 1) << create.output;
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM TSPR"), 0);
}

TEST_F(ServerDirectory, ToolReportsTheServersRefusalAndBadArguments) {
    const auto badPassword = server->dataDir() / "wrong.password";
    std::FILE* f = std::fopen(badPassword.c_str(), "w");
    std::fputs("not-the-password\n", f);
    std::fclose(f);
    const auto unwritten = server->dataDir() / "credentials";
    const ToolRun refused = zarvikDb("adduser " + server->address() + " --admin-password-file " +
                                     badPassword.string() + " --credentials " + unwritten.string());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("Your user name and password are not defined"), std::string::npos)
        << refused.output;
    // Neither the file nor its half-written copy is left.
    for (const auto& entry : std::filesystem::directory_iterator(server->dataDir()))
        EXPECT_EQ(entry.path().filename().string().find("credentials"), std::string::npos) << entry.path();
    EXPECT_EQ(openingError(directory()), "(opened)");

    const ToolRun relative = zarvikDb("alias data/ZARVIK.FDB --conf " + server->databasesConf().string());
    EXPECT_EQ(relative.exitCode, 1);
    EXPECT_NE(relative.output.find("must be absolute"), std::string::npos) << relative.output;

    // A password on the command line would be in the process list: only standard input takes one.
    const ToolRun onCommandLine = zarvikDb("adduser " + server->address() + " --password secret");
    EXPECT_EQ(onCommandLine.exitCode, 2) << onCommandLine.output;
}

// The alias step, run twice or against what the file already says, on copies of a databases.conf.
TEST_F(ServerDirectory, AliasStepAddsTheLineOnceAndRefusesAClash) {
    const std::string debianLike = "# Aliases\nsecurity.db = $(dir_secDb)/security3.fdb\n"
                                   "employee.fdb = $(dir_sampleDb)/employee.fdb\n"
                                   "zarvik2 = /srv/zarvik/ZARVIK.FDB\n{\n  zarvik = not an alias\n}\n";
    const std::string line = "zarvik = /srv/zarvik/ZARVIK.FDB\n";
    struct Case {
        const char* name;
        std::string before;
        std::string args;
        int exitCode;
        std::string after;
    };
    const Case cases[] = {
        {"added once", debianLike, "/srv/zarvik/ZARVIK.FDB", 0, debianLike + line},
        {"added after a last line without its end", "security.db = /x/security3.fdb",
         "/srv/zarvik/ZARVIK.FDB", 0, "security.db = /x/security3.fdb\n" + line},
        {"already there", debianLike + line, "/srv/zarvik/ZARVIK.FDB", 0, debianLike + line},
        {"already there, spaced otherwise", "zarvik=/srv/zarvik/ZARVIK.FDB   # ours\n",
         "/srv/zarvik/ZARVIK.FDB", 0, "zarvik=/srv/zarvik/ZARVIK.FDB   # ours\n"},
        {"the alias names another file", debianLike + line, "/srv/other/ZARVIK.FDB", 1, debianLike + line},
        {"the alias in capitals", "ZARVIK = /srv/zarvik/ZARVIK.FDB\n", "/srv/zarvik/ZARVIK.FDB", 1,
         "ZARVIK = /srv/zarvik/ZARVIK.FDB\n"},
        {"another name", debianLike + line, "/srv/rayon/R.FDB rayon", 0,
         debianLike + line + "rayon = /srv/rayon/R.FDB\n"},
    };
    TempDir dir;
    const auto conf = dir.file("databases.conf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(conf, c.before, 0644);
        for (int run = 0; run < 2; ++run) {
            const ToolRun alias = zarvikDb("alias " + c.args + " --conf " + conf.string());
            EXPECT_EQ(alias.exitCode, c.exitCode) << alias.output;
        }
        EXPECT_EQ(testsupport::readFile(conf), c.after);
    }
    const ToolRun clash = zarvikDb("alias /srv/other/ZARVIK.FDB --conf " + conf.string());
    EXPECT_NE(clash.output.find("already gives the alias zarvik to /srv/zarvik/ZARVIK.FDB"),
              std::string::npos)
        << clash.output;

    // The server that was given its alias twice at the start still serves it.
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM RDB$DATABASE"), 1);
    EXPECT_EQ(linesStartingWith(server->databasesConf(), "zarvik = "), 1);
}

TEST_F(ServerDirectory, DataModuleWorksOnTheServerDirectory) {
    execute("INSERT INTO TSPR (PID, N_TELEFONA, FIO) VALUES (1, '11111', 'Alpha')");
    // Both forms of connection string with a port: host/port:alias and inet://host:port/alias.
    const std::string inet = "inet://127.0.0.1:" + std::to_string(server->port()) + "/zarvik";
    const std::pair<std::string, const char*> cases[] = {{directory(), "22222"}, {inet, "33333"}};
    for (const auto& [database, phone] : cases) {
        SCOPED_TRACE(database);
        ScopedDatabaseVariable variable(database);
        TDataModule2 dm(DirectoryVariant::Personal);
        DbDataSet& ds = *dm.pFIBDataSet1;
        ds.fetchAll();
        ASSERT_EQ(ds.rowCount(), 1);
        ds.edit();
        ds.fieldByName(QStringLiteral("N_TELEFONA")).setAsString(QString::fromLatin1(phone));
        ds.post();
        // Committed at once: another connection sees it while the data module still runs.
        EXPECT_EQ(queryInt(std::string("SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '") + phone + "'"), 1);
    }
    execute("DELETE FROM TSPR");

    // The service manager is reached through the inet form too.
    const ToolRun user =
        zarvikDb("adduser inet://127.0.0.1:" + std::to_string(server->port()) + " --admin-password-file " +
                 server->adminPasswordFile().string() + " --credentials " + credentialsFile().string());
    EXPECT_EQ(user.exitCode, 0) << user.output;
    EXPECT_EQ(openingError(directory()), "(opened)");
}

TEST_F(ServerDirectory, ServerErrorsKeepTheirForm) {
    const std::string unknown = openingError(server->address() + ":nosuchalias");
    EXPECT_EQ(unknown.rfind("DataModule2.pFIBDatabase1:\nI/O error during \"open\" operation for file "
                            "\"nosuchalias\".\n",
                            0),
              0u)
        << unknown;

    // Nobody listens on the port of a stopped server.
    const std::string unreachable = openingError("127.0.0.1/1:zarvik");
    EXPECT_EQ(unreachable.rfind("DataModule2.pFIBDatabase1:\nUnable to complete network request to host "
                                "\"127.0.0.1\".\n",
                                0),
              0u)
        << unreachable;
}

// The login the programs take for a server comes from the credentials file, and only from a file that
// others cannot read; each refusal names the file.
TEST_F(ServerDirectory, ProgramsLogInWithTheCredentialsFile) {
    const std::string good = testsupport::readFile(credentialsFile());
    const std::string password = ServerCredentials::read(credentialsFile()).password;
    const std::string file = credentialsFile().string();
    struct Case {
        const char* name;
        std::string text; // empty: no file
        mode_t mode;
        std::string error; // the start of the data module's error, empty: it opens
    };
    const Case cases[] = {
        {"right", good, 0600, ""},
        {"right, readable by its group", good, 0640, ""},
        {"wrong password", "user=pelms\npassword=not-" + password + "\n", 0600,
         "DataModule2.pFIBDatabase1:\nYour user name and password are not defined. Ask your database "
         "administrator to set up a Firebird login.\n"},
        {"readable by everyone", good, 0644,
         "Файл с паролем сервера справочника " + file +
             " открыт всем пользователям компьютера, и пароль из него не используется.\n"},
        {"writable by everyone", good, 0602, "Файл с паролем сервера справочника " + file + " открыт всем"},
        {"no password", "user=pelms\n", 0600,
         "В файле с паролем сервера справочника " + file + " нет пароля"},
        {"missing", "", 0, "Справочник на сервере требует пароль, а файла с ним нет: ни " + file + ", ни "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(credentialsFile());
        if (!c.text.empty())
            writeText(credentialsFile(), c.text, c.mode);
        // This machine's own system-wide file would be found instead of none.
        if (c.text.empty() && std::filesystem::exists(ServerCredentials::systemFile()))
            continue;
        const std::string opened = openingError(directory());
        if (c.error.empty())
            EXPECT_EQ(opened, "(opened)");
        else
            EXPECT_EQ(opened.rfind(c.error, 0), 0u) << opened;
    }
    writeText(credentialsFile(), good, 0600);

    // A local file keeps the fixed login, whatever the credentials file says.
    TempDir local;
    const auto path = local.file("ZARVIK.FDB");
    tools::DirectoryDatabase::create(path.string());
    writeText(credentialsFile(), "password=unused\n", 0644);
    EXPECT_EQ(openingError(path.string()), "(opened)");
    writeText(credentialsFile(), good, 0600);
}

// A directory file made here (as the README's move to a server describes) opens through the server with
// the server's own login: the file belongs to the user pelms inside, whatever the password.
TEST_F(ServerDirectory, AFileMadeHereOpensOnTheServerWithTheServersLogin) {
    const auto file = server->dataDir() / "moved.fdb";
    const ToolRun demo = zarvikDb("demo " + file.string() + " --count 7");
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    const ToolRun alias =
        zarvikDb("alias " + file.string() + " moved --conf " + server->databasesConf().string());
    ASSERT_EQ(alias.exitCode, 0) << alias.output;
    server->databasesConfChanged();
    ScopedDatabaseVariable variable(server->address() + ":moved");
    TDataModule2 dm(DirectoryVariant::Personal);
    DbDataSet& ds = *dm.pFIBDataSet1;
    ds.fetchAll();
    EXPECT_EQ(ds.rowCount(), 7);
    ds.edit();
    ds.fieldByName(QStringLiteral("N_TELEFONA")).setAsString(QStringLiteral("77777"));
    ds.post();
}

// adduser: a password from standard input, a file for a group, and a refused group that leaves the
// server's password as it was.
TEST_F(ServerDirectory, AddUserTakesAPasswordFromStdinAndWritesTheFileForAGroup) {
    const std::string admin =
        server->address() + " --admin-password-file " + server->adminPasswordFile().string();
    const std::string before = testsupport::readFile(credentialsFile());
    const ToolRun noGroup = zarvikDb("adduser " + admin + " --credentials " + credentialsFile().string() +
                                     " --group no-such-group-17");
    EXPECT_EQ(noGroup.exitCode, 1) << noGroup.output;
    EXPECT_NE(noGroup.output.find("the group no-such-group-17 does not exist"), std::string::npos)
        << noGroup.output;
    EXPECT_EQ(testsupport::readFile(credentialsFile()), before);
    EXPECT_EQ(openingError(directory()), "(opened)");

    const ::group* entry = ::getgrgid(::getegid());
    ASSERT_NE(entry, nullptr);
    const std::string group = entry->gr_name;
    const auto shared = config->file("shared-credentials");
    const ToolRun given = zarvikDb("adduser " + admin + " --password-stdin --credentials " + shared.string() +
                                       " --group " + group,
                                   "Chosen-Pass_17");
    ASSERT_EQ(given.exitCode, 0) << given.output;
    EXPECT_NE(given.output.find("(0640, group " + group + ")"), std::string::npos) << given.output;
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, ::getegid());
    EXPECT_EQ(ServerCredentials::read(shared).password, "Chosen-Pass_17");
    std::filesystem::rename(shared, credentialsFile());
    EXPECT_EQ(openingError(directory()), "(opened)");

    const ToolRun blank =
        zarvikDb("adduser " + admin + " --password-stdin --credentials " + shared.string(), "with space");
    EXPECT_EQ(blank.exitCode, 1) << blank.output;
    EXPECT_FALSE(std::filesystem::exists(shared));
    EXPECT_EQ(openingError(directory()), "(opened)");
}

std::string requeryError(DbDataSet& ds) {
    try {
        requery(ds, QStringLiteral("SELECT * FROM TSPR "));
    } catch (const DbError& e) {
        return e.message().toStdString();
    }
    return "(no error)";
}

TEST_F(ServerDirectory, ConflictAndLostConnectionGiveTheServersTexts) {
    execute("INSERT INTO TSPR (PID, N_TELEFONA, FIO) VALUES (gen_id(GEN_PID, 1), '11111', 'Alpha')");
    ScopedDatabaseVariable variable(directory());
    auto dm = std::make_unique<TDataModule2>(DirectoryVariant::Personal);
    DbDataSet& ds = *dm->pFIBDataSet1;
    ds.fetchAll();
    ASSERT_EQ(ds.rowCount(), 1);
    {
        // Another workplace's change of the same row, not yet committed.
        fb::Attachment other = attach();
        fb::Transaction held(other, {"write", "nowait", "read_committed", "rec_version"});
        other.executeImmediate(held, "UPDATE TSPR SET N_TELEFONA = '44444'");
        ds.edit();
        ds.fieldByName(QStringLiteral("N_TELEFONA")).setAsString(QStringLiteral("55555"));
        std::string conflict = "(no error)";
        try {
            ds.post();
        } catch (const DbError& e) {
            conflict = e.message().toStdString();
        }
        EXPECT_EQ(conflict.rfind("DataModule2.pFIBDataSet1.UpdateQuery:\ndeadlock.\nupdate conflicts with "
                                 "concurrent update.\nconcurrent transaction number is ",
                                 0),
                  0u)
            << conflict;
        EXPECT_TRUE(ds.isEditing()) << "the failed post dropped the user's values";
        held.commit();
    }
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '44444'"), 1);
    // Now committed, the other's number is not overwritten unseen; after a refresh it is.
    std::string refused = "(no error)";
    try {
        ds.post();
    } catch (const DbError& e) {
        refused = e.message().toStdString();
    }
    EXPECT_EQ(refused.rfind("DataModule2.pFIBDataSet1.UpdateQuery:\n"
                            "Запись изменена другим пользователем: N_TELEFONA.\n",
                            0),
              0u)
        << refused;
    ds.refresh();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("N_TELEFONA")).asString(), QStringLiteral("44444"));
    ds.edit();
    ds.fieldByName(QStringLiteral("N_TELEFONA")).setAsString(QStringLiteral("55555"));
    ds.post();
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '55555'"), 1);

    // The connection is never re-established: before and after the server's return, each action
    // fails with the client library's text.
    server->stop();
    const std::string lost = requeryError(ds);
    server->start();
    const std::string after = requeryError(ds);
    dm.reset(); // ends without a connection, quietly
    execute("DELETE FROM TSPR");
    EXPECT_EQ(lost, "DataModule2.pFIBDataSet1.SelectQuery:\nError writing data to the connection.\n");
    EXPECT_EQ(after, "DataModule2.pFIBDataSet1.SelectQuery:\nError writing data to the connection.\n");
}

// A wait for the reader that the test gives up once no row has come for a while, and answers a stop's
// wait for a silent server with "give up" at once.
class GivingUpWait : public DbDataSet::RowsWaiting {
public:
    explicit GivingUpWait(int* explained)
        : m_explained(explained) {}
    bool goOn(int rowsHeld) override {
        if (m_explaining)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_still = rowsHeld == m_last ? m_still + 1 : 0;
        m_last = rowsHeld;
        return m_still < 10;
    }
    void explain(const QString& text) override {
        m_explaining = true;
        ++*m_explained;
        EXPECT_TRUE(text.contains(QStringLiteral("сервер базы данных не отвечает"))) << text.toStdString();
    }

private:
    int* m_explained;
    bool m_explaining = false;
    int m_last = -1;
    int m_still = 0;
};

TEST_F(ServerDirectory, AServerThatStopsAnsweringIsGivenUpAndTheProgramEnds) {
    execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
            "INSERT INTO TSPR (PID, N_TELEFONA, FIO) VALUES (gen_id(GEN_PID, 1), '12345', 'Silent'); "
            "I = I + 1; END END");
    ScopedDatabaseVariable variable(directory());
    const auto shortLimit = [](TDataModule2& dm) { dm.pFIBDatabase1->setCallLimit(std::chrono::seconds(2)); };
    struct Case {
        const char* what;
        bool readerStuck; // the reading thread waits for the server, else the window's thread calls it
    };
    for (const Case& c : {Case{"a stop while the reader waits for the server", true},
                          Case{"a call on the window's thread", false}}) {
        SCOPED_TRACE(c.what);
        auto dm = std::make_unique<TDataModule2>(DirectoryVariant::Personal, shortLimit);
        DbDataSet& ds = *dm->pFIBDataSet1;
        int explained = 0;
        ds.setRowsWait([&explained] { return std::make_unique<GivingUpWait>(&explained); });
        ds.close();
        if (c.readerStuck) {
            ds.setStreamSlice(50); // the reader stays at the start until rows are taken
            requery(ds, QStringLiteral("SELECT * FROM TSPR"));
        } else {
            // No reader: the window's thread reads the rows as they are needed.
            ds.clearSelectSql();
            ds.setSelectSql(QStringLiteral("SELECT * FROM TSPR"));
            ds.open();
        }
        server->freeze();
        std::string lost = "(no error)";
        if (c.readerStuck) {
            // Taking what comes lets the reader read what the client holds, then wait for the server.
            EXPECT_THROW(ds.fetchAll(), WaitCancelled);
            EXPECT_LT(ds.rowCount(), 20000);
            ds.close(); // gives the silent server up: the connection is closed
            EXPECT_EQ(explained, 1);
            lost = requeryError(ds);
        } else {
            try {
                ds.fetchAll();
            } catch (const DbError& e) {
                lost = e.message().toStdString();
            }
        }
        EXPECT_EQ(lost.rfind("DataModule2.pFIBDataSet1.SelectQuery:\nError ", 0), 0u) << lost;
        EXPECT_TRUE(dm->pFIBDatabase1->attachment().callLimit()->hasEnded() || c.readerStuck);
        dm.reset(); // ends quietly on the closed connection
        server->thaw();
    }
    // Nor does a program wait for ever for a silent server to let it in.
    server->freeze();
    std::string refused = "(opened)";
    try {
        TDataModule2 dm(DirectoryVariant::Personal, shortLimit);
    } catch (const DbError& e) {
        refused = e.message().toStdString();
    }
    server->thaw();
    EXPECT_EQ(refused.rfind("DataModule2.pFIBDatabase1:\n", 0), 0u) << refused;
    execute("DELETE FROM TSPR");
}
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    fb::ClientLibrary::shutdownAll();
    return rc;
}
