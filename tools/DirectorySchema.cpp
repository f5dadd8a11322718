/*
 * Creates the directory database's schema and opens connections to it. create and createOnServer
 * differ only in the login and in whether grants are added. Both go through createAs, which
 * creates the database and then runs each DDL statement in its own committed transaction. Before
 * each statement it checks for a stop and drops the database if one is requested. attach chooses
 * the login by whether the path names a server.
 */
#include "tools/DirectorySchema.h"

#include "data/ServerCredentials.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbTransaction.h"
#include "tools/Interruption.h"

#include <vector>

namespace tools {

namespace {

// Text columns sort and fold case as Russian: PXW_CYRL over WIN1251.
constexpr const char* kText = " CHARACTER SET WIN1251 COLLATE PXW_CYRL";

// Built once, on first use, and shared by create and by attach for local files.
const fb::ConnectionParams& credentials() {
    static const fb::ConnectionParams params = {{"user_name", DirectoryDatabase::kUser},
                                                {"password", DirectoryDatabase::kPassword}};
    return params;
}

} // namespace

void DirectoryDatabase::create(const std::string& path, const StopRequest& stopRequested) {
    createAs(path, credentials(), false, stopRequested);
}

void DirectoryDatabase::createOnServer(const std::string& database, const std::string& adminUser,
                                       const std::string& adminPassword, const StopRequest& stopRequested) {
    createAs(database, {{"user_name", adminUser}, {"password", adminPassword}}, true, stopRequested);
}

void DirectoryDatabase::createAs(const std::string& database, const fb::ConnectionParams& creator,
                                 bool grantToDirectoryUser, const StopRequest& stopRequested) {
    auto& lib = fb::ClientLibrary::load(kClientLibrary);
    // The database is created under the creator's login. On a server that login is the
    // administrator's, which is why the directory user needs the grants below.
    fb::Attachment att = fb::Attachment::create(lib, database, creator, fb::DatabaseOptions{});
    std::vector<std::string> ddl = {
        std::string("CREATE TABLE TSPR (") + "PID INTEGER NOT NULL PRIMARY KEY, " + "N_TELEFONA VARCHAR(5)" +
            kText + ", " + "FIO VARCHAR(25)" + kText + ", " + "ULICA VARCHAR(15)" + kText + ", " +
            "N_DOMA VARCHAR(3)" + kText + ", " + "N_KVARTIRI VARCHAR(3)" + kText + ", " +
            "POMETKI VARCHAR(35)" + kText + ", " +
            "DRUGI INTEGER DEFAULT 0, RABOTA INTEGER DEFAULT 0, RODICHI INTEGER DEFAULT 0, " +
            "UCHEBA INTEGER DEFAULT 0, FOTO BLOB SUB_TYPE 0 SEGMENT SIZE 4096)",
        // The first window sorts by name and fetches on demand: an index gives the first rows at once.
        "CREATE INDEX TSPR_FIO ON TSPR (FIO)",
        "CREATE GENERATOR GEN_PID",
    };
    // Grants are added only for server creation; a local file is created under the directory
    // user's own login.
    if (grantToDirectoryUser) {
        ddl.push_back(std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON TSPR TO USER ") + kUser);
        ddl.push_back(std::string("GRANT USAGE ON GENERATOR GEN_PID TO USER ") + kUser);
    }
    for (const auto& sql : ddl) {
        // A database without all of its schema would only be refused later, by the programs.
        if (stopRequested && stopRequested()) {
            // The half-made database is dropped before Interrupted reports that nothing was
            // created.
            att.drop();
            throw Interrupted(database + " was not created");
        }
        // Each statement commits before the next stop check, so a drop only ever follows whole,
        // committed steps.
        fb::Transaction tr(att, {"write", "nowait", "concurrency"});
        att.executeImmediate(tr, sql);
        tr.commit();
    }
    att.detach();
}

fb::Attachment DirectoryDatabase::attach(const std::string& path) {
    if (ServerCredentials::isServerName(path)) {
        // A server checks the login: the deployment's own, as the programs read it.
        const ServerCredentials login = ServerCredentials::find();
        // The trailing 1 is the SQL dialect, as in the call for files below.
        return fb::Attachment(fb::ClientLibrary::load(kClientLibrary), path,
                              {{"user_name", login.user}, {"password", login.password}}, 1);
    }
    return fb::Attachment(fb::ClientLibrary::load(kClientLibrary), path, credentials(), 1);
}

} // namespace tools
