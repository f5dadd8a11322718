/*
 * Checks DbDataSet as TDataModule2 uses it over a fresh three-subscriber database. It covers how
 * edit, insert, move, cancel, close and delete settle into stored rows, and which errors arise
 * when another connection deletes or locks a row. It also covers key allocation for new rows, NULL
 * and trailing-blank handling of text, field numbering and server-side counting. Control
 * notifications, photo blobs, and the failure texts of a bare dataset and of a missing database
 * are tested too. Most tests share the DataModuleTest fixture, whose dataset is already open and
 * streamed when each test starts.
 */
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbTransaction.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbTransaction.h"
#include "tests/support/CallWatchdog.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"
#include "tools/DirectorySchema.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using testsupport::cp1251;
using testsupport::RawSubscriber;
using State = DbDataSet::State;

namespace {

// A data module over a fresh database holding three subscribers, opened in its folder.
class DataModuleTest : public ::testing::Test {
protected:
    // Sorted by FIO, the rows read as Андреев (PID 2) at row 0, Борисов (PID 1) at row 1 and
    // Волков (PID 3) at row 2. Tests rely on that mapping when they move by row number.
    void SetUp() override {
        db.insert({RawSubscriber{.pid = 1, .phone = "11111", .name = cp1251("Борисов Б.Б."), .notes = "a"},
                   RawSubscriber{.pid = 2, .phone = "22222", .name = cp1251("Андреев А.А.")},
                   RawSubscriber{.pid = 3, .phone = "33333", .name = cp1251("Волков В.В."), .friends = 1}});
        // The module is built only after entering the database folder, because it opens the file
        // from the current directory, as the missing-database test shows.
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        dm = std::make_unique<TDataModule2>(DirectoryVariant::Personal);
        testsupport::finishStream(*dm->pFIBDataSet1);
    }
    // The module goes first so it detaches while the directory guard still holds the database
    // folder.
    void TearDown() override {
        dm.reset();
        cd.reset();
    }
    DbDataSet& ds() { return *dm->pFIBDataSet1; }
    // Field names here are plain ASCII column names, so Latin-1 conversion is enough.
    DbField& field(const char* name) { return ds().fieldByName(QString::fromLatin1(name)); }

    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    std::unique_ptr<TDataModule2> dm;
};

} // namespace

TEST_F(DataModuleTest, OpensSortedByNameWithFirstRowCurrent) {
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(ds().currentRow(), 0);
    // Андреев comes first although PID 2 was inserted second, which shows the open sorted by name.
    EXPECT_EQ(field("FIO").asString(), QString::fromUtf8("Андреев А.А."));
    // namePath joins the owner's object name and the dataset's name with a dot. Error texts below
    // start with the same path.
    EXPECT_EQ(namePath(&ds()), "DataModule2.pFIBDataSet1");
    EXPECT_TRUE(dm->pFIBTransaction1->isActive());
}

// Each row: what is done to the browsing dataset, and the state and stored name that follow.
struct SettleCase {
    const char* title;
    // Receives the fixture's browsing dataset, positioned on row 0.
    std::function<void(DbDataSet&)> act;
    State state;
    // COUNT(*) of TSPR after act. The fixture starts with 3, so 4 means a row was posted and 2
    // means one was deleted.
    int rowsInDatabase;
};

void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.title;
}

class SettleTable : public DataModuleTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(SettleTable, StateAndStoredRows) {
    GetParam().act(ds());
    EXPECT_EQ(ds().state(), GetParam().state);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), GetParam().rowsInDatabase);
}

// An insert left untouched is dropped by a move, while a changed insert is posted by a move or a
// refresh. A cancel, or a close that ends Inactive, drops it. Remove during an edit deletes the
// row, and append with a value then post adds one.
INSTANTIATE_TEST_SUITE_P(Table, SettleTable,
                         ::testing::Values(SettleCase{"edit", [](DbDataSet& d) { d.edit(); }, State::Edit, 3},
                                           SettleCase{"insert", [](DbDataSet& d) { d.insert(); },
                                                      State::Insert, 3},
                                           SettleCase{"insert_unchanged_then_move_drops_it",
                                                      [](DbDataSet& d) {
                                                          d.insert();
                                                          d.next();
                                                      },
                                                      State::Browse, 3},
                                           SettleCase{"insert_changed_then_move_posts_it",
                                                      [](DbDataSet& d) {
                                                          d.insert();
                                                          d.fieldByName("FIO").setAsString("X");
                                                          d.next();
                                                      },
                                                      State::Browse, 4},
                                           SettleCase{"insert_changed_then_refresh_posts_it",
                                                      [](DbDataSet& d) {
                                                          d.insert();
                                                          d.fieldByName("FIO").setAsString("X");
                                                          d.refresh();
                                                      },
                                                      State::Browse, 4},
                                           SettleCase{"insert_changed_then_cancel",
                                                      [](DbDataSet& d) {
                                                          d.insert();
                                                          d.fieldByName("FIO").setAsString("X");
                                                          d.cancel();
                                                      },
                                                      State::Browse, 3},
                                           SettleCase{"insert_changed_then_close_drops_it",
                                                      [](DbDataSet& d) {
                                                          d.insert();
                                                          d.fieldByName("FIO").setAsString("X");
                                                          d.close();
                                                      },
                                                      State::Inactive, 3},
                                           SettleCase{"edit_then_remove_deletes",
                                                      [](DbDataSet& d) {
                                                          d.edit();
                                                          d.remove();
                                                      },
                                                      State::Browse, 2},
                                           SettleCase{"append_then_post",
                                                      [](DbDataSet& d) {
                                                          d.append();
                                                          d.fieldByName("N_DOMA").setAsString("7");
                                                          d.post();
                                                      },
                                                      State::Browse, 4}),
                         [](const auto& param) { return std::string(param.param.title); });

TEST_F(DataModuleTest, SettlingAnEditedRowPostsOnlyWhenChanged) {
    ds().edit();
    // Moving on from an unchanged edit writes nothing and simply moves, here to row 1.
    ds().next(); // unchanged: dropped
    EXPECT_EQ(ds().currentRow(), 1);
    ds().edit();
    field("POMETKI").setAsString(QString::fromUtf8("сосед"));
    // The change makes the move to the first row post it, so exactly one row holds the new notes
    // afterwards.
    ds().first();
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = '" + cp1251("сосед") + "'"), 1);
}

TEST_F(DataModuleTest, AControlCannotMoveTheDataSetWhileItAnnouncesRemovedRows) {
    // The insert goes in at row 1. Cancelling it removes that row, which is what raises
    // rowsAboutToBeRemoved below.
    ds().moveTo(1);
    ds().insert();
    int refused = 0;
    const auto conn = QObject::connect(&ds(), &DbDataSet::rowsAboutToBeRemoved, [&] {
        try {
            // Inside the removal announcement, a move is refused with a DbError carrying the
            // dataset's name. Without the refusal the cursor would shift while the row set is
            // changing.
            ds().next();
        } catch (const DbError& e) {
            ++refused;
            EXPECT_TRUE(e.message().startsWith("pFIBDataSet1: ")) << e.what();
        }
    });
    ds().cancel();
    QObject::disconnect(conn);
    // The handler ran once and refused once. The cancel still completed, leaving Борисов back at
    // row 1 with three rows.
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(ds().rowCount(), 3);
    EXPECT_EQ(ds().currentRow(), 1);
    EXPECT_EQ(field("FIO").asString(), QString::fromUtf8("Борисов Б.Б."));
}

// Another connection deletes the current row (Борисов, PID 1) and commits; then this dataset
// tries to store, re-read or delete it.
TEST_F(DataModuleTest, ARowDeletedByAnotherConnectionIsReportedNotPretendedStored) {
    ds().moveTo(1);
    // Row 1 is Борисов, PID 1, the row the other connection deletes.
    ASSERT_EQ(field("PID").asInteger(), 1);
    ds().edit();
    field("POMETKI").setAsString(QString::fromUtf8("новое"));
    db.execute("DELETE FROM TSPR WHERE PID = 1");
    // Turns a DbError into its message, or "<no error>", so each call can be compared as text.
    const auto failureOf = [](const std::function<void()>& act) {
        try {
            act();
        } catch (const DbError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    const QString gone = QStringLiteral("the record was deleted by another user or is no longer visible.");

    // Each failure names the statement that found the row gone: UpdateQuery for a post,
    // RefreshQuery for a refresh, DeleteQuery for a remove.
    EXPECT_EQ(failureOf([&] { ds().post(); }),
              QStringLiteral("DataModule2.pFIBDataSet1.UpdateQuery:\nUpdate failed: ") + gone);
    // After the failed post, the edit and the typed value are both kept, so the user loses
    // nothing.
    EXPECT_EQ(ds().state(), State::Edit);
    EXPECT_EQ(field("POMETKI").asString(), QString::fromUtf8("новое"));
    // A move first retries the post, fails the same way, and stays on row 1 in edit.
    EXPECT_EQ(failureOf([&] { ds().next(); }),
              QStringLiteral("DataModule2.pFIBDataSet1.UpdateQuery:\nUpdate failed: ") + gone);
    EXPECT_EQ(ds().currentRow(), 1);
    EXPECT_EQ(ds().state(), State::Edit);

    ds().cancel();
    // Cancel brings back the value read at open, "a", without going to the database.
    EXPECT_EQ(field("POMETKI").asString(), QStringLiteral("a"));
    EXPECT_EQ(failureOf([&] { ds().refresh(); }),
              QStringLiteral("DataModule2.pFIBDataSet1.RefreshQuery:\nRefresh failed: ") + gone);
    EXPECT_EQ(failureOf([&] { ds().remove(); }),
              QStringLiteral("DataModule2.pFIBDataSet1.DeleteQuery:\nDelete failed: ") + gone);
    // The dataset still lists three rows and Борисов, while the database holds two. The failures
    // report the gap rather than hiding it.
    EXPECT_EQ(ds().rowCount(), 3);
    EXPECT_EQ(field("FIO").asString(), QString::fromUtf8("Борисов Б.Б."));
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 2);

    // A row still there is stored, re-read and deleted as before.
    ds().moveTo(0);
    ds().edit();
    field("POMETKI").setAsString(QStringLiteral("b"));
    ds().post();
    ds().refresh();
    ds().remove();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 1);
}

TEST_F(DataModuleTest, NewRowHoldsKeyAndZeroGroupsBeforeTypingAndCancelSpendsTheKey) {
    ds().insert();
    const int pid = field("PID").asInteger();
    // The key is assigned at insert, before any typing. Here it is 4, one past the highest stored
    // PID 3.
    EXPECT_EQ(pid, 4);
    for (const char* group : {"DRUGI", "RABOTA", "RODICHI", "UCHEBA"}) {
        EXPECT_FALSE(field(group).isNull()) << group;
        EXPECT_EQ(field(group).asInteger(), 0) << group;
    }
    for (const char* text : {"N_TELEFONA", "FIO", "ULICA", "N_DOMA", "N_KVARTIRI", "POMETKI", "FOTO"})
        EXPECT_TRUE(field(text).isNull()) << text;
    // Key and zero group flags are defaults, not the user's changes, so the new row is not yet
    // modified.
    EXPECT_FALSE(ds().isModified());
    ds().cancel();
    ds().insert();
    // The cancelled row still used its key, so the next insert gets 5.
    EXPECT_EQ(field("PID").asInteger(), pid + 1);
}

TEST_F(DataModuleTest, ClearedTextIsStoredAsNullAndTrailingBlanksAreDroppedOnReread) {
    ds().edit();
    // Row 0 is PID 2. An empty QString turns the field to NULL at once, and NULL is what gets
    // stored.
    field("FIO").setAsString(QString());
    EXPECT_TRUE(field("FIO").isNull()); // at once, not at posting
    field("POMETKI").setAsString(QStringLiteral("tail   "));
    ds().post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND FIO IS NULL"), 1);
    // The post re-reads the row, so the shown value has lost the trailing blanks typed before
    // posting.
    EXPECT_EQ(field("POMETKI").asString(), QStringLiteral("tail"));
}

TEST_F(DataModuleTest, PostIsVisibleToAnotherAttachmentAtOnce) {
    ds().edit();
    field("N_DOMA").setAsString(QStringLiteral("12"));
    ds().post();
    // The test calls no commit, so finding the row from outside the module shows the post
    // committed by itself.
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE N_DOMA = '12'"), 1);
}

TEST_F(DataModuleTest, PostSurvivesTheProcessBeingKilledRightAfterIt) {
    QProcess child;
    child.setWorkingDirectory(QString::fromStdString(db.dir().string()));
    // POST_AND_DIE is a helper program run in the database folder. It posts a subscriber with the
    // given name and then crashes.
    child.start(QStringLiteral(POST_AND_DIE), {QStringLiteral("Killed K.K.")});
    ASSERT_TRUE(child.waitForFinished(30000));
    // A crash exit is required: a clean exit would not show that the post was stored before the
    // process ended. The child's stderr is printed if it exits any other way.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'Killed K.K.'"), 1);
}

TEST_F(DataModuleTest, LockConflictOnPostFailsAtOnceAndKeepsTheUsersValues) {
    fb::Attachment other = tools::DirectoryDatabase::attach(db.path());
    // The other transaction is nowait and read committed, and it holds an uncommitted update of
    // PID 2 until the rollback below.
    fb::Transaction tr(other, {"write", "nowait", "rec_version", "read_committed"});
    other.executeImmediate(tr, "UPDATE TSPR SET FIO = 'Other' WHERE PID = 2");

    ds().edit(); // row 0 is PID 2
    field("FIO").setAsString(QStringLiteral("Mine"));
    {
        // A post that waited for the other transaction would be cancelled here, with another error.
        const CallWatchdog watchdog(dm->pFIBDatabase1->attachment());
        try {
            ds().post();
            FAIL() << "post should conflict";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().startsWith("DataModule2.pFIBDataSet1.UpdateQuery:\n")) << e.what();
            // The conflict surfaces under UpdateQuery with the database's update-conflict text.
            EXPECT_TRUE(e.message().contains("update conflicts with concurrent update.\n")) << e.what();
        }
    }
    EXPECT_EQ(ds().state(), State::Edit);
    EXPECT_EQ(field("FIO").asString(), QStringLiteral("Mine"));
    // Rolling back the other side releases the row lock, so the retried post goes through.
    tr.rollback();
    ds().post(); // the same values go through once the other side is gone
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'Mine'"), 1);
}

TEST_F(DataModuleTest, FieldByNumberFollowsTheResultColumns) {
    // With SELECT * the columns are PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI,
    // DRUGI, RABOTA, RODICHI, UCHEBA and FOTO. Counting from 1, DRUGI is 8, UCHEBA is 11, and 13
    // is past the twelve columns.
    requery(ds(), QStringLiteral("SELECT * FROM TSPR "));
    ASSERT_NE(ds().fieldByNumber(8), nullptr);
    EXPECT_EQ(ds().fieldByNumber(8)->fieldName(), "DRUGI");
    EXPECT_EQ(ds().fieldByNumber(11)->fieldName(), "UCHEBA");
    EXPECT_EQ(ds().fieldByNumber(13), nullptr);
    requery(ds(),
            QStringLiteral("SELECT UCHEBA, PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, "
                           "RABOTA, RODICHI, FOTO FROM TSPR"));
    // Numbers follow the select list of the current query, not a fixed field order, so UCHEBA
    // first becomes number 1.
    EXPECT_EQ(ds().fieldByNumber(1)->fieldName(), "UCHEBA");
}

TEST_F(DataModuleTest, DeleteIsCommittedAndKeepsTheRowOnFailure) {
    // Row 0 is PID 2. The remove is committed, so an outside count already misses it, and the next
    // row becomes row 0.
    ds().remove();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2"), 0);
    EXPECT_EQ(ds().rowCount(), 2);
    EXPECT_EQ(ds().currentRow(), 0);

    fb::Attachment other = tools::DirectoryDatabase::attach(db.path());
    fb::Transaction tr(other, {"write", "nowait", "rec_version", "read_committed"});
    // Locks PID 1, now at row 0, with an uncommitted update so that the remove below conflicts.
    other.executeImmediate(tr, "UPDATE TSPR SET FIO = 'Other' WHERE PID = 1");
    EXPECT_THROW(ds().remove(), DbError);
    // After the failed remove the row stays in the dataset, and the count is still 2.
    EXPECT_EQ(ds().rowCount(), 2);
}

TEST_F(DataModuleTest, ServerRecordCountKeepsWhereAndDropsOrderBy) {
    requery(ds(), QStringLiteral("SELECT * FROM TSPR WHERE DRUGI = 1 ORDER BY FIO"));
    // Only Волков has DRUGI = 1. The count keeps the WHERE and drops the ORDER BY.
    EXPECT_EQ(ds().serverRecordCount(), 1);
    requery(ds(), QStringLiteral("SELECT * FROM TSPR WHERE FIO CONTAINING 'order by' ORDER BY FIO"));
    // 'order by' inside a literal is not taken for the clause. No name contains it, so the count
    // is 0.
    EXPECT_EQ(ds().serverRecordCount(), 0);
    dm->pFIBTransaction1->rollback();
    // The count still answers after the module's transaction is rolled back.
    EXPECT_EQ(ds().serverRecordCount(), 0);
}

TEST_F(DataModuleTest, DisabledControlsHearNothingUntilEnabled) {
    QSignalSpy resets(&ds(), &DbDataSet::reset);
    QSignalSpy changes(&ds(), &DbDataSet::rowChanged);
    ds().disableControls();
    ds().edit();
    field("DRUGI").setAsInteger(1);
    ds().post();
    // While controls are disabled, no rowChanged is sent for the post.
    EXPECT_EQ(changes.count(), 0);
    ds().enableControls();
    // Enabling the controls again sends a single reset in place of the missed changes.
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(DataModuleTest, PostsWhileControlsSleepKeepEveryColumnAndANewPhoto) {
    const QByteArray photo("\xFF\xD8 a new photo", 15);
    ds().disableControls();
    ds().edit();
    field("FOTO").setBytes(photo);
    // Leading blanks are kept and trailing ones dropped, so the stored text is '  padded'.
    field("POMETKI").setAsString("  padded  ");
    ds().post();
    // Each post sets one more flag. The final check needs every earlier column to have survived
    // the later posts, with RODICHI still 0.
    for (const char* flag : {"DRUGI", "RABOTA", "UCHEBA"}) {
        ds().edit();
        field(flag).setAsInteger(1);
        ds().post();
    }
    ds().enableControls();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND DRUGI = 1 AND RABOTA = 1 AND "
                          "RODICHI = 0 AND UCHEBA = 1 AND POMETKI = '  padded'"),
              1);
    // The photo is checked by reading the row again, so the bytes compared are the stored ones.
    requery(ds(), QStringLiteral("SELECT * FROM TSPR WHERE PID = 2"));
    EXPECT_EQ(field("FOTO").asBytes(), photo);
}

// The dataset's own failure texts.
TEST(DataSetFailures, FieldNotFoundTypeMismatchAndSizeTooSmall) {
    testsupport::TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "Long enough name"}});
    QObject owner;
    owner.setObjectName("DataModule2");
    DbConnection conn(&owner, "pFIBDatabase1");
    conn.setDatabaseName(QString::fromStdString(db.path()));
    // Opens a bare connection and transaction named as the module names them, so error texts carry
    // the same dataset name.
    conn.setParams({"user_name=pelms", "password=tramvino", "sql_role_name="});
    conn.open();
    DbTransaction tr(&owner, "pFIBTransaction1");
    tr.setConnection(&conn);
    tr.setParams({"write", "nowait", "rec_version", "read_committed"});

    struct Case {
        const char* select;
        FieldDef field;
        const char* expected;
    };
    // Each declared field is checked against the select's columns at open: a name the select lacks
    // is not found, and the wrong declared type is a mismatch.
    const Case cases[] = {
        {"SELECT PID FROM TSPR", {"FIO", FieldType::String, 25}, "pFIBDataSet1: Field 'FIO' not found"},
        {"SELECT FIO FROM TSPR",
         {"FIO", FieldType::Integer},
         "pFIBDataSet1: Type mismatch for field 'FIO', expecting: Integer actual: String"},
        {"SELECT PID FROM TSPR",
         {"PID", FieldType::Blob},
         "pFIBDataSet1: Type mismatch for field 'PID', expecting: Blob actual: Integer"},
    };
    for (const auto& c : cases) {
        DbDataSet ds(&owner, "pFIBDataSet1");
        ds.setConnection(&conn);
        ds.setTransaction(&tr);
        ds.addField(c.field);
        ds.setSelectSql(c.select);
        try {
            ds.open();
            ADD_FAILURE() << c.select;
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
        // An open that failed on a field check leaves the dataset closed.
        EXPECT_FALSE(ds.isActive());
    }

    DbDataSet ds(&owner, "pFIBDataSet1");
    ds.setConnection(&conn);
    ds.setTransaction(&tr);
    // FIO is declared five characters long, while the stored name is longer.
    ds.addField({"FIO", FieldType::String, 5});
    ds.setSelectSql("SELECT FIO FROM TSPR");
    ds.open();
    try {
        // The open succeeds. Only reading the too-long value raises "Field Size too small".
        ds.fieldByName("FIO").asString();
        ADD_FAILURE();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "Field Size too small. Field pFIBDataSet1.FIO");
    }
}

TEST(DataSetFailures, OpenLiteralWithParameterMarkFailsWhenSet) {
    QObject owner;
    owner.setObjectName("DataModule2");
    DbDataSet ds(&owner, "pFIBDataSet1");
    try {
        // The ? outside the literals is a parameter mark, and the last literal is never closed, so
        // the text fails as soon as it is set. ':x' sits inside a literal and is not a mark.
        ds.setSelectSql(
            "SELECT * FROM TSPR WHERE FIO CONTAINING ':x' AND N_DOMA = ? AND POMETKI CONTAINING 'open");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(),
                  "SQL Parse Error in :DataModule2.pFIBDataSet1.SelectQuery \r\n\r\nEOF in string detected");
    }
    // Without a mark outside the literals the text is left to the database.
    EXPECT_NO_THROW(ds.setSelectSql("SELECT * FROM TSPR WHERE FIO CONTAINING 'open"));
}

TEST(DataSetFailures, MissingDatabaseFailsCreationWithTheConnectionsPath) {
    testsupport::TempDir dir;
    // An empty temporary folder is made current, so the module finds no database file there.
    testsupport::ScopedCurrentDir cd(dir.path());
    try {
        TDataModule2 dm(DirectoryVariant::Personal);
        FAIL();
    } catch (const DbError& e) {
        // Creation fails with the connection's path and the I/O error naming ZARVIK.FDB.
        EXPECT_TRUE(
            e.message().startsWith("DataModule2.pFIBDatabase1:\nI/O error during \"open\" operation for file "
                                   "\"ZARVIK.FDB\".\n"))
            << e.what();
    }
}

TEST(DataModuleVariants, DistrictModuleHasNoPhotoAndLeavesPhotosAlone) {
    testsupport::TestDatabase db;
    db.insert({RawSubscriber{.pid = 1, .name = "A", .photo = std::string("JPEGDATA")}});
    testsupport::ScopedCurrentDir cd(db.dir());
    TDataModule2 dm(DirectoryVariant::District);
    DbDataSet& ds = *dm.pFIBDataSet1;
    // The District module declares no FOTO field at all.
    EXPECT_EQ(ds.findField("FOTO"), nullptr);
    requery(ds, "SELECT * FROM TSPR ");
    ds.edit();
    ds.fieldByName("FIO").setAsString("B");
    ds.post();
    ds.insert();
    ds.fieldByName("FIO").setAsString("C");
    ds.post();
    // An edit in this variant left the stored photo in place, and a new row got FOTO NULL.
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FOTO IS NOT NULL AND FIO = 'B'"), 1);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FOTO IS NULL AND FIO = 'C'"), 1);
}

TEST_F(DataModuleTest, BlobLoadedFromFileRoundTrips) {
    testsupport::TempDir dir;
    const auto file = dir.file("photo.jpg");
    QByteArray content(70000, '\0');
    // 70000 bytes in a repeating 0..252 pattern, so a truncated or reordered blob would not
    // compare equal.
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i % 253);
    {
        QFile f(QString::fromStdString(file.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ds().edit();
    field("FOTO").loadFromFile(QString::fromStdString(file.string()));
    ds().post();
    // Moving away and back makes the photo be read again before the comparison.
    ds().next();
    ds().first();
    EXPECT_EQ(field("FOTO").asBytes(), content);
    ds().edit();
    // An empty byte array stores NULL, not an empty blob.
    field("FOTO").setBytes({});
    ds().post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND FOTO IS NULL"), 1);
    ds().edit();
    // Loading a file that does not exist throws DbError.
    EXPECT_THROW(field("FOTO").loadFromFile("/nonexistent/photo.jpg"), DbError);
}
