/*
 * Exercises the Firebird client layer on real database files made by TestDatabase: how connection
 * parameters are parsed, how failed connections and database errors are worded, transactions under
 * nowait and commit-retaining, blobs, dialect and collation, affected-row counts, the release of
 * handles, and how file names reach the engine. Each test opens attachments through attach(),
 * which loads the client library anew on each call, then builds transactions from kWords and
 * statements and cursors inside them. Objects go in the order attachment, transaction, statement,
 * cursor, and the FbHandles tests check what is released when they leave scope or the attachment
 * detaches.
 */
#include "fbclient/FbClient.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbError.h"
#include "fbclient/FbFileName.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/CallWatchdog.h"
#include "tests/support/TestDatabase.h"
#include "tools/DirectorySchema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using testsupport::cp1251;
using testsupport::RawSubscriber;
using testsupport::TestDatabase;

namespace {

// Transaction parameter words shared by every transaction here; "nowait" is what makes the
// lock-conflict test fail at once instead of waiting.
const std::vector<std::string> kWords = {"write", "nowait", "rec_version", "read_committed"};
// Parsed once for the whole suite; the empty role value is kept as an empty string, as the
// ConnectionParams test checks.
const fb::ConnectionParams kParams =
    fb::parseConnectionParams({"user_name=pelms", "password=tramvino", "sql_role_name="});

// Both the database name and the library name are passed through as given, so the failure tests
// can point either one at something missing.
fb::Attachment attach(const std::string& db, const std::string& lib = "libfbclient.so.2") {
    return fb::Attachment(fb::ClientLibrary::load(lib), db, kParams, 1);
}

// Collects the text of column 0 from every row the query returns, in fetch order, using a fresh
// transaction on the given attachment.
std::vector<std::string> names(fb::Attachment& att, const std::string& sql) {
    fb::Transaction tr(att, kWords);
    fb::Statement st(att, tr, sql);
    st.openCursor(tr);
    std::vector<std::string> out;
    while (st.fetch())
        out.emplace_back(st.getText(0));
    return out;
}

} // namespace

// Each line is split at its first '=' only, so "password=a=b" keeps "a=b" as the value, and
// "sql_role_name=" gives an empty value instead of being dropped.
TEST(ConnectionParams, NameValueLinesKeepEmptyValues) {
    const auto p = fb::parseConnectionParams({"user_name=pelms", "password=a=b", "sql_role_name="});
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].second, "a=b");
    EXPECT_EQ(p[2].first, "sql_role_name");
    EXPECT_EQ(p[2].second, "");
}

// One row of the connection table: a title that also becomes the test name, the connecting action,
// and the start expected of the error text.
struct ConnectionCase {
    const char* title;
    std::function<void(const TestDatabase&)> connect;
    const char* expectedStart; // empty: must succeed
};

// Lets gtest print a case by its title instead of dumping the bytes of the struct.
void PrintTo(const ConnectionCase& c, std::ostream* os) {
    *os << c.title;
}

class ConnectionOutcome : public ::testing::TestWithParam<ConnectionCase> {};

// rfind(prefix, 0) == 0 is a prefix test: it finds a match only at position 0, so the check
// accepts any text that begins with expectedStart. Any exception other than the two caught here
// escapes and fails the test.
TEST_P(ConnectionOutcome, MatchesExpectation) {
    TestDatabase db;
    const auto& c = GetParam();
    if (std::string(c.expectedStart).empty()) {
        EXPECT_NO_THROW(c.connect(db));
        return;
    }
    try {
        c.connect(db);
        FAIL() << "connection should have failed";
    } catch (const fb::DatabaseError& e) {
        // Database errors are checked through message() with a component path, so the expected
        // start includes that path and its ":\n".
        EXPECT_EQ(e.message("DataModule2.pFIBDatabase1").rfind(c.expectedStart, 0), 0u)
            << e.message("DataModule2.pFIBDatabase1");
    } catch (const fb::LoadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.expectedStart, 0), 0u) << e.what();
    }
}

// The name generator turns each title into a test name, so every title has to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionOutcome,
    ::testing::Values(
        ConnectionCase{"opens", [](const TestDatabase& db) { attach(db.path()); }, ""},
        ConnectionCase{"opens_bare_relative_name",
                       [](const TestDatabase& db) {
                           // The working directory is changed only for the duration of the lambda,
                           // so the bare name resolves against the test database's folder.
                           testsupport::ScopedCurrentDir cd(db.dir());
                           attach("ZARVIK.FDB");
                       },
                       ""},
        ConnectionCase{"missing_file",
                       [](const TestDatabase& db) { attach((db.dir() / "NOPE.FDB").string()); },
                       "DataModule2.pFIBDatabase1:\nI/O error during \"open\" operation for file"},
        ConnectionCase{"missing_library",
                       [](const TestDatabase& db) { attach(db.path(), "libnosuchclient.so.2"); },
                       "Can't load library libnosuchclient.so.2 "},
        ConnectionCase{"library_without_entry_point",
                       [](const TestDatabase& db) { attach(db.path(), "libz.so.1"); },
                       "System Error.  Code: 127.\n"}),
    [](const auto& param) { return std::string(param.param.title); });

// message() puts the path and ":\n" first, then every text followed by a line break, adding a
// period only where one is missing: "deadlock" becomes "deadlock.\n" but "done." stays "done.\n".
TEST(FbError, MessageCarriesPathAndEachTextEndsWithPeriodAndLineBreak) {
    const fb::DatabaseError e({"deadlock", "update conflicts with concurrent update", "done."}, {335544336});
    EXPECT_EQ(e.message("DataModule2.pFIBDataSet1.UpdateQuery"),
              "DataModule2.pFIBDataSet1.UpdateQuery:\ndeadlock.\nupdate conflicts with concurrent "
              "update.\ndone.\n");
    EXPECT_TRUE(e.hasCode(335544336));
}

// The trailing blank after the library name belongs to the expected text, which the connection
// table also relies on.
TEST(FbError, MissingLibraryTextKeepsTrailingBlank) {
    try {
        fb::ClientLibrary::load("gds32.dll");
        FAIL();
    } catch (const fb::LoadError& e) {
        EXPECT_STREQ(e.what(), "Can't load library gds32.dll ");
    }
}

TEST(FbTransaction, LockConflictFailsAtOnceWithDatabaseText) {
    TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A"}});
    fb::Attachment a = attach(db.path());
    fb::Attachment b = attach(db.path());
    fb::Transaction ta(a, kWords);
    fb::Transaction tb(b, kWords);
    // ta holds row 1 updated and uncommitted, so b's update of the same row meets a conflict.
    a.executeImmediate(ta, "UPDATE TSPR SET FIO = 'X' WHERE PID = 1");

    // nowait: no lock wait at all. A waiting transaction would hang until the first ends; the watchdog
    // cancels it then, and the error is not the conflict.
    const CallWatchdog watchdog(b);
    try {
        b.executeImmediate(tb, "UPDATE TSPR SET FIO = 'Y' WHERE PID = 1");
        FAIL() << "second update should conflict";
    } catch (const fb::DatabaseError& e) {
        EXPECT_TRUE(e.hasCode(335544336)); // isc_deadlock
        const std::string msg = e.message("DataModule2.pFIBDataSet1.UpdateQuery");
        EXPECT_NE(msg.find("update conflicts with concurrent update.\n"), std::string::npos) << msg;
    }
}

// The cursor is opened and has read one row before the commit, so the second fetch shows that
// commitRetaining left both the transaction and the open cursor usable.
TEST(FbTransaction, CommitRetainingIsVisibleToSecondAttachmentAndKeepsCursorUsable) {
    TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A"}, RawSubscriber{.pid = 2, .name = "B"}});
    fb::Attachment a = attach(db.path());
    fb::Transaction ta(a, kWords);
    fb::Statement sel(a, ta, "SELECT PID FROM TSPR ORDER BY PID");
    sel.openCursor(ta);
    ASSERT_TRUE(sel.fetch());

    a.executeImmediate(ta, "UPDATE TSPR SET FIO = 'C' WHERE PID = 1");
    ta.commitRetaining();
    EXPECT_TRUE(ta.isActive());

    fb::Attachment b = attach(db.path());
    // A separate attachment sees 'C' only because the commit was really made, not just kept inside
    // ta.
    EXPECT_EQ(names(b, "SELECT FIO FROM TSPR WHERE PID = 1"), std::vector<std::string>{"C"});
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.getInt(0), 2);
}

TEST(FbBlob, RoundTripAcrossSegments) {
    TestDatabase db;
    fb::Attachment a = attach(db.path());
    fb::Transaction ta(a, kWords);
    // 66567 bytes, more than 64 KiB, so the blob must be written and read in several segments.
    std::string content(64 * 1024 + 1024 + 7, '\0');
    // Values run over 0..250 and include zero bytes; for example i = 9 gives 279 % 251 = 28.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 % 251);
    {
        fb::Statement ins(a, ta, "INSERT INTO TSPR (PID, FOTO) VALUES (?, ?)");
        ins.setInt(0, 5);
        ins.setBlob(1, fb::writeBlob(a, ta, content));
        ins.execute(ta);
    }
    // Committed while retaining, so the second attachment reads the blob through its own
    // transaction.
    ta.commitRetaining();
    fb::Attachment b = attach(db.path());
    fb::Transaction tb(b, kWords);
    fb::Statement sel(b, tb, "SELECT FOTO FROM TSPR WHERE PID = 5");
    sel.openCursor(tb);
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(fb::readBlob(b, tb, sel.getBlobId(0)), content);
}

TEST(FbStatement, CyrillicContainingFoldsCaseAndOrderByIsAlphabetical) {
    TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = cp1251("Яковлев Я.Я.")},
               RawSubscriber{.pid = 2, .name = cp1251("ИВАНОВ И.И.")},
               RawSubscriber{.pid = 3, .name = cp1251("Борисова Б.Б.")},
               RawSubscriber{.pid = 4, .name = cp1251("Ёлкин Ё.Ё.")},
               RawSubscriber{.pid = 5, .name = cp1251("Жуков Ж.Ж.")}});
    fb::Attachment a = attach(db.path());
    // CONTAINING ignores case: the upper-case "ИВАНОВ И.И." matches the lower-case pattern, and
    // "Ёлкин Ё.Ё." is the one name left out.
    EXPECT_EQ(names(a, "SELECT FIO FROM TSPR WHERE FIO CONTAINING '" + cp1251("ов") + "' ORDER BY FIO"),
              (std::vector<std::string>{cp1251("Борисова Б.Б."), cp1251("Жуков Ж.Ж."), cp1251("ИВАНОВ И.И."),
                                        cp1251("Яковлев Я.Я.")}));
    // A lower-case ё finds the capital Ё, so case folding covers this letter too.
    EXPECT_EQ(names(a, "SELECT FIO FROM TSPR WHERE FIO CONTAINING '" + cp1251("ё") + "'"),
              std::vector<std::string>{cp1251("Ёлкин Ё.Ё.")});
    const auto all = names(a, "SELECT FIO FROM TSPR ORDER BY FIO");
    // Only the first byte of each name is compared; keys double each byte and give Ё 0xC5*2+1 =
    // 395, between Е at 394 and the next byte at 396.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::string& x, const std::string& y) {
        // Ё sorts with Е: compare on the letter's place in the alphabet.
        auto key = [](unsigned char c) { return c == 0xA8 ? 0xC5 * 2 + 1 : c * 2; };
        return key(x[0]) < key(y[0]);
    }));
}

TEST(FbStatement, DialectOneIsInForce) {
    TestDatabase db;
    fb::Attachment a = attach(db.path());
    fb::Transaction ta(a, kWords);
    // Dialect 1: double quotes delimit strings, and gen_id answers a 32-bit integer.
    fb::Statement st(a, ta, "select \"abc\", gen_id(GEN_PID, 1) from RDB$DATABASE");
    ASSERT_EQ(st.columns().size(), 2u);
    // The generator column is reported as "Integer", the 32-bit type, which the comment above ties
    // to dialect 1.
    EXPECT_EQ(st.columns()[1].typeName(), "Integer");
    st.openCursor(ta);
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.getText(0), "abc");
    // The new database's generator answers 1 on its first step of 1.
    EXPECT_EQ(st.getInt(1), 1);
}

TEST(FbStatement, ExecuteAnswersTheRowsItChanged) {
    TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A"}, RawSubscriber{.pid = 2, .name = "A"}});
    fb::Attachment a = attach(db.path());
    fb::Transaction ta(a, kWords);
    fb::Statement upd(a, ta, "UPDATE TSPR SET POMETKI = 'x' WHERE FIO = ?");
    upd.setText(0, "A");
    // Both rows with FIO 'A' are updated, so the count is 2; with 'B' no row matches and the count
    // is 0.
    EXPECT_EQ(upd.execute(ta), 2u);
    upd.setText(0, "B");
    EXPECT_EQ(upd.execute(ta), 0u);
    fb::Statement del(a, ta, "DELETE FROM TSPR WHERE PID = ?");
    del.setInt(0, 1);
    EXPECT_EQ(del.execute(ta), 1u);
    // Parameters stay bound between executions, and the row with PID 1 is already gone, so the
    // repeat deletes nothing.
    EXPECT_EQ(del.execute(ta), 0u);
    fb::Statement ins(a, ta, "INSERT INTO TSPR (PID) VALUES (?)");
    ins.setInt(0, 7);
    EXPECT_EQ(ins.execute(ta), 1u);
}

TEST(FbStatement, TextParameterLongerThanColumnIsRefusedByTheDatabase) {
    TestDatabase db;
    fb::Attachment a = attach(db.path());
    fb::Transaction ta(a, kWords);
    fb::Statement ins(a, ta, "INSERT INTO TSPR (PID, N_TELEFONA) VALUES (?, ?)");
    ins.setInt(0, 1);
    // The seven-character text is sent whole, and the insert throws DatabaseError.
    ins.setText(1, "1234567");
    EXPECT_THROW(ins.execute(ta), fb::DatabaseError);
}

// An attachment refuses to detach while one of its transactions is active, so a clean detach after the
// objects are gone shows each gave its interface back: the cursor, its statement, a blob, a transaction
// rolled back and one committed.
TEST(FbHandles, ObjectsLeftOpenEndTheirInterfacesAndTheAttachmentDetaches) {
    TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A"}, RawSubscriber{.pid = 2, .name = "B"}});
    fb::Attachment a = attach(db.path());
    {
        fb::Transaction committed(a, kWords);
        a.executeImmediate(committed, "UPDATE TSPR SET FIO = 'C' WHERE PID = 1");
        committed.commit();
        EXPECT_FALSE(committed.isActive());

        fb::Transaction open(a, kWords);
        a.executeImmediate(open, "UPDATE TSPR SET FIO = 'D' WHERE PID = 2");
        fb::Statement sel(a, open, "SELECT PID FROM TSPR ORDER BY PID");
        sel.openCursor(open);
        ASSERT_TRUE(sel.fetch());
        // The blob is written but never attached to a row; it stays open when the scope ends.
        fb::writeBlob(a, open, "unused");
    }
    a.detach();
    EXPECT_FALSE(a.isAttached());
    // A second detach on an attachment already given up does nothing and does not throw.
    a.detach(); // nothing left to end

    fb::Attachment b = attach(db.path());
    // Row 1 keeps the committed 'C', while row 2's 'D' was in the transaction left open, so it
    // reads back as 'B'.
    EXPECT_EQ(names(b, "SELECT FIO FROM TSPR ORDER BY PID"), (std::vector<std::string>{"C", "B"}));
}

TEST(FbHandles, FailedDetachIsReportedAndTheAttachmentGivenUp) {
    TestDatabase db;
    fb::Attachment a = attach(db.path());
    fb::Transaction tr(a, kWords);
    try {
        // The transaction tr is still active, so the engine refuses the detach.
        a.detach();
        FAIL() << "detach with an active transaction should fail";
    } catch (const fb::DatabaseError& e) {
        EXPECT_TRUE(e.hasCode(335544357)); // isc_open_trans
    }
    // The refused detach still leaves the attachment no longer attached.
    EXPECT_FALSE(a.isAttached());
}

// File names reach the engine as the bytes given, whatever the locale: this process never calls
// setlocale, so its locale is "C", whose character set is ASCII.
namespace {

// Creates the database file, then commits one row whose PID is the marker, so that markerOf() can
// later tell which file was opened.
void createWithMarker(const std::string& path, int marker) {
    tools::DirectoryDatabase::create(path);
    fb::Attachment a = attach(path);
    fb::Transaction ta(a, kWords);
    a.executeImmediate(ta, "INSERT INTO TSPR (PID) VALUES (" + std::to_string(marker) + ")");
    ta.commit();
}

// MAX(PID) yields the marker as long as it is the largest PID in the file.
int markerOf(const std::string& path) {
    fb::Attachment a = attach(path);
    fb::Transaction ta(a, kWords);
    return static_cast<int>(fb::queryInt(a, ta, "SELECT MAX(PID) FROM TSPR"));
}

// Returns the error text of a failed attach, or "(opened)" when the attach succeeds; the
// attachment is discarded at once.
std::string openingError(const std::string& path) {
    try {
        attach(path);
    } catch (const fb::Error& e) {
        return e.what();
    }
    return "(opened)";
}

} // namespace

TEST(FileNames, EachNameOpensItsOwnFile) {
    testsupport::TempDir dir;
    // "x?y" is what a character outside Windows-1251 became when names were converted to it.
    const std::vector<std::string> names = {"x?y.FDB",      "Телефоны/Справочник.FDB",
                                            "x日y.FDB",     "с пробелом/a b.FDB",
                                            "it's/o'k.FDB", "Ёлка日/ZARVIK.FDB"};
    // Markers 1 to 6 follow the list order; missing parent folders are made first.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::filesystem::path file = dir.path() / names[i];
        std::filesystem::create_directories(file.parent_path());
        createWithMarker(file.string(), static_cast<int>(i) + 1);
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
    }
    // Six top-level entries (three files and three folders) show that no two names landed on the
    // same file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 6);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Reading every marker back confirms that each name opens its own file and not a neighbour
        // whose name was converted to the same bytes.
        EXPECT_EQ(markerOf((dir.path() / names[i]).string()), static_cast<int>(i) + 1);
    }

    // The bare name in a folder whose name is not ASCII (nor Windows-1251): the engine expands it.
    {
        testsupport::ScopedCurrentDir cd(dir.path() / "Ёлка日");
        // Opening the bare name from inside the folder finds the file made for the last list
        // entry, marker 6.
        EXPECT_EQ(markerOf("ZARVIK.FDB"), 6);
    }
    {
        testsupport::ScopedCurrentDir cd(dir.path() / "Телефоны");
        // A new ZARVIK.FDB created beside Справочник.FDB gets marker 7 and is reopened by its bare
        // name.
        createWithMarker("ZARVIK.FDB", 7);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "Телефоны" / "ZARVIK.FDB"));
        EXPECT_EQ(markerOf("ZARVIK.FDB"), 7);
    }
}

// Only x?y.FDB exists, so a name that would once have turned into x?y must fail instead of opening
// that file.
TEST(FileNames, MissingFileIsNamedAsGivenAndNoOtherFileOpens) {
    testsupport::TempDir dir;
    createWithMarker((dir.path() / "x?y.FDB").string(), 1);
    for (const std::string name : {"x日y.FDB", "Справочник.FDB"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path() / name).string();
        const std::string error = openingError(path);
        // The error names the path exactly as given and starts with that line.
        EXPECT_EQ(error.rfind("I/O error during \"open\" operation for file \"" + path + "\"\n", 0), 0u)
            << error;
        EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    }
}

TEST(FileNames, NameThatIsNotUtf8IsRefused) {
    testsupport::TempDir dir;
    // "Папка" in Windows-1251: bytes of a locale of another character set.
    const std::string name = "\xCF\xE0\xEF\xEA\xE0.FDB";
    const std::string path = (dir.path() / name).string();
    const std::string printable = (dir.path() / "\\xCF\\xE0\\xEF\\xEA\\xE0.FDB").string();
    try {
        tools::DirectoryDatabase::create(path);
        FAIL() << "created";
    } catch (const fb::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The database name is not UTF-8 (a name in another character set cannot be opened): " +
                      printable);
    }
    // The folder stays empty: the name is refused before any file is made.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // An existing file of that name is not opened either.
    { std::ofstream(path) << "x"; }
    // Even when a file of that name exists, the attach is refused with the same text instead of
    // opening it.
    EXPECT_EQ(openingError(path).rfind("The database name is not UTF-8", 0), 0u);
}

TEST(FileNames, Utf8IsRecognised) {
    const std::pair<std::string, bool> cases[] = {
        {"ZARVIK.FDB", true},
        {"Справочник", true},
        {"x日y", true},
        {"\xF0\x9F\x98\x80", true},  // a character past the first plane
        {"\xCF\xE0", false},         // Windows-1251
        {"\xD0", false},             // cut short
        {"\xC0\xAF", false},         // overlong "/"
        {"\xED\xA0\x80", false},     // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false}, // past Unicode
        {"\xFF", false}};
    // Structured bindings walk the table; SCOPED_TRACE puts the raw bytes of a failing case into
    // the report.
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fb::isValidUtf8(text), valid);
    }
}
