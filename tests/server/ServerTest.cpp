// A directory held by a real, private Firebird server: the database tool sets the server up, the data
// module reaches the directory through ZARVIK_DATABASE, and the server's own errors keep their form.
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbService.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/FirebirdServer.h"
#include "tools/DirectorySchema.h"
#include "tools/ServerSetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using testsupport::FirebirdServer;

struct ToolRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

ToolRun zarvikDb(const std::string& args) {
    ToolRun run;
    FILE* pipe = ::popen((std::string(ZARVIK_DB_PATH) + " " + args + " 2>&1").c_str(), "r");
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

// One server for the whole suite: starting one costs about a second.
class ServerDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<FirebirdServer>();
        const ToolRun user = zarvikDb("adduser " + server->address() + " --admin-password-file " +
                                      server->adminPasswordFile().string());
        ASSERT_EQ(user.exitCode, 0) << user.output;
        const ToolRun alias = zarvikDb("alias " + (server->dataDir() / "ZARVIK.FDB").string());
        ASSERT_EQ(alias.exitCode, 0) << alias.output;
        server->addAliasLine(alias.output);
        const ToolRun create = zarvikDb("create " + directory() + " --admin-password-file " +
                                        server->adminPasswordFile().string());
        ASSERT_EQ(create.exitCode, 0) << create.output;
    }
    static void TearDownTestSuite() { server.reset(); }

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

    static inline std::unique_ptr<FirebirdServer> server;
};

TEST_F(ServerDirectory, ToolCreatedTheUserAndTheDirectoryThroughTheServer) {
    // The database file belongs to the server, in the folder the alias line names.
    EXPECT_TRUE(std::filesystem::exists(server->dataDir() / "ZARVIK.FDB"));
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM TSPR"), 0);
    EXPECT_EQ(queryInt("SELECT gen_id(GEN_PID, 0) FROM RDB$DATABASE"), 0);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM RDB$DATABASE WHERE CURRENT_USER = 'PELMS'"), 1);

    // Once more: the user exists, its password is set again.
    const ToolRun again = zarvikDb("adduser " + server->address() + " --admin-password-file " +
                                   server->adminPasswordFile().string());
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("password set"), std::string::npos) << again.output;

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
    const ToolRun refused =
        zarvikDb("adduser " + server->address() + " --admin-password-file " + badPassword.string());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("Your user name and password are not defined"), std::string::npos)
        << refused.output;

    const ToolRun relative = zarvikDb("alias data/ZARVIK.FDB");
    EXPECT_EQ(relative.exitCode, 1);
    EXPECT_NE(relative.output.find("must be absolute"), std::string::npos) << relative.output;

    EXPECT_EQ(zarvikDb("alias /srv/zarvik/ZARVIK.FDB rayon").output, "rayon = /srv/zarvik/ZARVIK.FDB\n");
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
    const ToolRun user = zarvikDb("adduser inet://127.0.0.1:" + std::to_string(server->port()) +
                                  " --admin-password-file " + server->adminPasswordFile().string());
    EXPECT_EQ(user.exitCode, 0) << user.output;
}

TEST_F(ServerDirectory, ServerErrorsKeepTheirForm) {
    // Wrong password: the server refuses the login; embedded mode never would.
    {
        fb::ServiceManager service(fb::ClientLibrary::load(tools::DirectoryDatabase::kClientLibrary),
                                   tools::serviceManagerName(server->address()), "SYSDBA",
                                   FirebirdServer::kAdminPassword);
        service.setPassword("pelms", "changed1");
        const std::string refused = openingError(directory());
        service.setPassword("pelms", "tramvino");
        EXPECT_EQ(refused,
                  "DataModule2.pFIBDatabase1:\nYour user name and password are not defined. Ask your "
                  "database administrator to set up a Firebird login.\n");
    }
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

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    fb::ClientLibrary::shutdownAll();
    return rc;
}
