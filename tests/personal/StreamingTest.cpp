// The personal window while the rows of a box change are still arriving: whatever needs rows not
// read yet gets them at once, edits go on, a newer change wins, an error is shown once. Runs under
// the real Application, which shows what escapes an event.
#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dbwidgets/Application.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridFindDialog.h"
#include "dbwidgets/DbGridSearch.h"
#include "dbwidgets/DbNavigator.h"
#include "district/DistrictProgram.h"
#include "district/GlFrame.h"
#include "fbclient/FbClient.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

constexpr int kSubscribers = 1200;
// Rows per slice: the stream takes well over a hundred turns of the loop, so it is still under way
// whenever a case acts right after the box change.
constexpr int kSlice = 8;

// Two of three names contain "а"; the last subscriber's name is the only one of its kind.
std::vector<RawSubscriber> generatedRows() {
    std::vector<RawSubscriber> rows;
    for (int pid = 1; pid <= kSubscribers; ++pid) {
        const std::string name = pid == kSubscribers ? "Яковлева Я.Я."
                                 : pid % 3 == 0      ? "Смирнов И." + std::to_string(pid)
                                                     : "Кузнецова А." + std::to_string(pid);
        rows.push_back(RawSubscriber{.pid = pid,
                                     .phone = std::to_string(20000 + pid),
                                     .name = cp1251(name),
                                     .street = cp1251("Ленина"),
                                     .house = std::to_string(pid % 90 + 1)});
    }
    return rows;
}

class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        db.insert(generatedRows());
        // The group buttons load their pictures from the current folder.
        std::filesystem::create_directories(db.dir() / "img");
        for (const char* name : {"add.bmp", "del.bmp"})
            std::filesystem::copy_file(std::filesystem::path(ZARVIK_GLYPH_DIR) / name,
                                       db.dir() / "img" / name);
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
        parts.createAll();
        testsupport::finishStream(*DataModule2->pFIBDataSet1);
        w = GlFrameFull;
        ds = DataModule2->pFIBDataSet1;
        ds->setStreamSlice(kSlice);
    }
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }

    // What a plain fetch of every row gives, in order.
    std::vector<int> fetchedAtOnce(const QString& sql) {
        requery(*ds, sql);
        ds->fetchAll();
        std::vector<int> pids = listedPids();
        ds->close();
        return pids;
    }
    std::vector<int> listedPids() const {
        std::vector<int> pids;
        for (int r = 0; r < ds->rowCount(); ++r)
            pids.push_back(ds->value(r, ds->fieldByName("PID")).toInt());
        return pids;
    }
    int pidAt(int row) const { return ds->value(row, ds->fieldByName("PID")).toInt(); }
    // Lets the loop run until the last row has arrived (a guard against hanging, not a timing check).
    void finishStream() {
        const QDeadlineTimer guard(60000);
        while (ds->isStreaming() && !guard.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_FALSE(ds->isStreaming());
    }
    void expectConsistentList() const {
        EXPECT_EQ(w->DBGridEh1->model()->rowCount(), ds->rowCount());
        EXPECT_EQ(w->DBGridEh1->verticalHeader()->count(), ds->rowCount());
    }
    // Types into the name box; the re-query returns with the first rows, the rest still to come.
    void typeName(const QString& text) {
        typeInto(w->Edit2, text);
        ASSERT_TRUE(ds->isStreaming());
        ASSERT_LT(ds->rowCount(), 200);
    }

    // From an empty name box with every row read, "а" typed: its rows are still arriving.
    void restartWithA() {
        w->Edit2->clear();
        finishStream();
        typeName(QString::fromUtf8("а"));
    }

    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    PersonalParts parts;
    TGlFrameFull* w = nullptr;
    DbDataSet* ds = nullptr;
};

const QString kWithA = QString::fromUtf8("SELECT * FROM TSPR WHERE FIO CONTAINING 'а'");

// Lists subscribers 7 to 30; each of the first six is ruled out by a join of a hundred subscribers with
// the directory, so the re-query returns long before its first row is found.
const QString kLateFirstRow =
    QStringLiteral("SELECT * FROM TSPR a WHERE a.PID <= 30 AND (a.PID > 6 OR EXISTS "
                   "(SELECT 1 FROM TSPR b, TSPR c WHERE b.PID <= 100 AND b.PID + c.PID = -a.PID))");

// The first four subscribers come at once; the fetch after them rules out the last four by a join each
// (as above) and then finds the end: the reader is inside its last fetch when the window acts.
const QString kSlowEnd =
    QStringLiteral("SELECT * FROM TSPR a WHERE a.PID < 5 OR (a.PID > %1 AND EXISTS "
                   "(SELECT 1 FROM TSPR b, TSPR c WHERE b.PID <= 100 AND b.PID + c.PID = -a.PID))")
        .arg(kSubscribers - 4);

struct WindowAction {
    const char* name;
    std::function<void()> act;
    std::function<void()> check; // what the action stored
};

// The first rows of a re-query normally come within its first wait; on a loaded machine the take timer
// brings them a little later, while the slow rest is still being read.
void holdFirstRows(DbDataSet& ds, int rows) {
    const QDeadlineTimer guard(30000);
    while (ds.rowCount() < rows && ds.isStreaming() && !guard.hasExpired())
        QTest::qWait(10);
}

// Each action runs right after a re-query whose reader is inside its last fetch, so the pause the
// action makes collects the end. Afterwards the stream ends and the busy pointer goes.
void expectStreamEndsAfterAnEndTakenByAPause(DbDataSet& ds, const std::vector<WindowAction>& actions) {
    for (const WindowAction& a : actions) {
        SCOPED_TRACE(a.name);
        ModalAnswerer answerer(QStringLiteral("OK"));
        requery(ds, kSlowEnd);
        holdFirstRows(ds, 4);
        ASSERT_EQ(ds.rowCount(), 4);
        ASSERT_TRUE(ds.isStreaming());
        a.act();
        EXPECT_FALSE(ds.canFetchMore()) << "the end was not taken by the action's pause";
        const QDeadlineTimer guard(10000);
        while (ds.isStreaming() && !guard.hasExpired())
            QCoreApplication::processEvents();
        EXPECT_FALSE(ds.isStreaming());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        for (const ModalAnswerer::Box& box : answerer.boxes())
            EXPECT_NE(box.icon, QMessageBox::Critical) << box.text.toStdString();
        a.check();
    }
}

// The grid actions both windows share: posts by Down and Up (each storing a house number in its row),
// and a new row dropped with Esc.
std::vector<WindowAction> gridPostActions(DbDataSet& ds, DbGrid* grid, testsupport::TestDatabase& db) {
    const auto setHouse = [&ds, grid](int row, const char* house) {
        ds.moveTo(row);
        grid->setFocus();
        ds.edit();
        ds.fieldByName("N_DOMA").setAsString(QString::fromLatin1(house));
    };
    const auto houseCount = [&db](const char* house) {
        return db.queryInt(std::string("SELECT COUNT(*) FROM TSPR WHERE N_DOMA = '") + house + "'");
    };
    return {
        {"post by Down",
         [=] {
             setHouse(0, "d1");
             QTest::keyClick(grid, Qt::Key_Down);
         },
         [=] { EXPECT_EQ(houseCount("d1"), 1); }},
        {"post by Up",
         [=] {
             setHouse(1, "u1");
             QTest::keyClick(grid, Qt::Key_Up);
         },
         [=] { EXPECT_EQ(houseCount("u1"), 1); }},
        {"Insert, then Esc",
         [grid] {
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_Insert);
             QTest::keyClick(grid, Qt::Key_Escape);
         },
         [&ds] { EXPECT_EQ(ds.state(), DbDataSet::State::Browse); }},
    };
}

} // namespace

TEST_F(Streaming, WhatNeedsUnreadRowsGetsThemAtOnceAndTheResultEqualsAPlainFetch) {
    const std::vector<int> expected = fetchedAtOnce(kWithA);
    ASSERT_GT(expected.size(), 700u);
    const int lastRow = static_cast<int>(expected.size()) - 1;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> checkAtOnce; // before the loop runs again
    };
    const Case cases[] = {
        {"Ctrl+End in the grid",
         [&] {
             w->DBGridEh1->setFocus();
             QTest::keyClick(w->DBGridEh1, Qt::Key_End, Qt::ControlModifier);
         },
         [&] {
             EXPECT_EQ(ds->currentRow(), lastRow);
             EXPECT_EQ(w->DBGridEh1->currentIndex().row(), lastRow);
         }},
        {"navigator Last", [&] { w->DBNavigator1->button(DbNavigator::Last)->click(); },
         [&] {
             EXPECT_EQ(ds->currentRow(), lastRow);
             EXPECT_TRUE(ds->eof());
         }},
        {"scroll bar to the bottom",
         [&] { w->DBGridEh1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); },
         [&] {
             QScrollBar* bar = w->DBGridEh1->verticalScrollBar();
             EXPECT_EQ(bar->value(), bar->maximum());
             EXPECT_EQ(w->DBGridEh1->rowAt(w->DBGridEh1->viewport()->height() - 2), lastRow);
         }},
        {"find dialog's search for the last subscriber",
         [&] {
             DbGridSearch search;
             search.text = QString::fromUtf8("Яковлева");
             ASSERT_TRUE(w->DBGridEh1->findNext(search));
         },
         [&] {
             EXPECT_EQ(ds->currentRow(), lastRow);
             EXPECT_EQ(pidAt(lastRow), kSubscribers);
         }},
        {"a handler's first/next/eof loop",
         [&] {
             int seen = 0;
             ds->first();
             while (!ds->eof()) {
                 EXPECT_EQ(pidAt(ds->currentRow()), expected[static_cast<std::size_t>(seen)]);
                 ++seen;
                 ds->next();
             }
             EXPECT_EQ(seen, static_cast<int>(expected.size()));
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithA();
        c.act();
        EXPECT_EQ(ds->rowCount(), static_cast<int>(expected.size()));
        EXPECT_FALSE(ds->isStreaming());
        c.checkAtOnce();
        expectConsistentList();
        finishStream();
        EXPECT_EQ(listedPids(), expected);
        expectConsistentList();
    }
}

TEST_F(Streaming, PostInsertAndDeleteDuringTheStreamAreCommittedAndTheListStaysWhole) {
    const std::vector<int> expected = fetchedAtOnce(kWithA);
    DbField& fio = ds->fieldByName("FIO");
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<std::vector<int>()> listAfter;
        std::function<void()> checkStored;
        // A new row could be read again by the open cursor: the rest is read first. An update or a
        // delete leaves the stream running.
        bool readsTheRest = false;
    };
    int newPid = 0;
    const Case cases[] = {
        {"edit and post the first row",
         [&] {
             ds->edit();
             fio.setAsString(QString::fromUtf8("Кузнецова А.правка"));
             ds->post();
         },
         [&] { return expected; },
         [&] {
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = '" + cp1251("Кузнецова А.правка") +
                                   "' AND PID = " + std::to_string(expected[0])),
                       1);
         }},
        {"delete the first row", [&] { ds->remove(); },
         [&] { return std::vector<int>(expected.begin() + 1, expected.end()); },
         [&] {
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = " + std::to_string(expected[0])),
                       0);
         }},
        {"insert and post a new row while more rows arrive",
         [&] {
             w->DBNavigator1->button(DbNavigator::Insert)->click();
             newPid = pidAt(0);
             fio.setAsString(QString::fromUtf8("Новикова Н.Н."));
             QCoreApplication::processEvents(); // rows arrive behind the pending row
             QCoreApplication::processEvents();
             ASSERT_TRUE(ds->isStreaming());
             ds->post();
         },
         [&] {
             std::vector<int> pids{newPid}; // the first subscriber was deleted by the case before
             pids.insert(pids.end(), expected.begin() + 1, expected.end());
             return pids;
         },
         [&] {
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = " + std::to_string(newPid)), 1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartWithA();
        c.act();
        EXPECT_EQ(ds->isStreaming(), !c.readsTheRest);
        expectConsistentList();
        finishStream();
        c.checkStored();
        EXPECT_EQ(listedPids(), c.listAfter());
        expectConsistentList();
    }
}

TEST_F(Streaming, ANewerChangeClosesTheOldCursorAndListsExactlyItsOwnRows) {
    const QString sql = QString::fromUtf8("SELECT * FROM TSPR WHERE FIO CONTAINING 'а.1'");
    const std::vector<int> expected = fetchedAtOnce(sql);
    ASSERT_GT(expected.size(), 100u);
    typeName(QString::fromUtf8("а"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(ds->isStreaming());
    typeInto(w->Edit2, QStringLiteral(".1"));
    EXPECT_EQ(ds->selectSql(), sql);
    finishStream();
    EXPECT_EQ(listedPids(), expected);
    expectConsistentList();
    EXPECT_EQ(ds->currentRow(), 0);
}

// The reading thread's closure points at the prepared statement: a new text while it reads is refused,
// and the rows of the statement being read still arrive whole.
TEST_F(Streaming, TheStatementCannotChangeWhileItsRowsAreRead) {
    const std::vector<int> expected = fetchedAtOnce(kWithA);
    typeName(QString::fromUtf8("а"));
    EXPECT_THROW(ds->setSelectSql(QStringLiteral("SELECT * FROM TSPR")), std::logic_error);
    EXPECT_THROW(ds->clearSelectSql(), std::logic_error);
    EXPECT_EQ(ds->selectSql(), kWithA);
    finishStream();
    EXPECT_EQ(listedPids(), expected);
    ds->close();
    EXPECT_NO_THROW(ds->setSelectSql(QStringLiteral("SELECT * FROM TSPR")));
}

TEST_F(Streaming, ChangesFasterThanTheRowsArriveEndWithExactlyTheLastStatementsRows) {
    ds->setStreamSlice(0); // the reader runs free, as in the program
    const QString last = QString::fromUtf8("SELECT * FROM TSPR WHERE FIO CONTAINING 'а.1'");
    const std::vector<int> expected = fetchedAtOnce(last);
    for (int i = 0; i < 60; ++i) {
        requery(*ds, i % 2 ? kWithA : QStringLiteral("SELECT * FROM TSPR"));
        if (i % 3 == 0)
            QCoreApplication::processEvents();
    }
    requery(*ds, last);
    finishStream();
    EXPECT_EQ(listedPids(), expected);
    expectConsistentList();
}

TEST_F(Streaming, AStatementThatFindsRowsSlowlyHoldsNeitherTheWindowNorTheNextChange) {
    ModalAnswerer answerer(QStringLiteral("OK"));
    ds->setStreamSlice(0);
    w->show();
    // Past the 4th subscriber each row takes hours to decide: the reader stays inside one fetch. The
    // change returns with the rows found so far, fewer than the grid shows.
    requery(*ds,
            QStringLiteral("SELECT * FROM TSPR a WHERE a.PID < 5 OR NOT EXISTS "
                           "(SELECT 1 FROM TSPR b, TSPR c, TSPR d WHERE b.PID + c.PID + d.PID = -a.PID)"));
    // The rows read before the long fetch are listed while it goes on, the grid asks for no more, and
    // it moves among them.
    const QDeadlineTimer guard(60000);
    while (ds->rowCount() < 4 && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ds->rowCount(), 4);
    EXPECT_TRUE(ds->isStreaming());
    w->DBGridEh1->setFocus();
    QTest::keyClick(w->DBGridEh1, Qt::Key_Down);
    EXPECT_EQ(ds->currentRow(), 1);

    // The next change cuts the fetch short and lists its own rows; nothing is left over on the
    // connection: a post goes through.
    const std::vector<int> expected = fetchedAtOnce(kWithA);
    requery(*ds, kWithA);
    finishStream();
    EXPECT_EQ(listedPids(), expected);
    ds->edit();
    ds->fieldByName("FIO").setAsString(QString::fromUtf8("Кузнецова А.после"));
    ds->post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = '" + cp1251("Кузнецова А.после") + "'"), 1);
    EXPECT_TRUE(answerer.boxes().empty());
}

TEST_F(Streaming, HandlersRightAfterAReQuerySeeTheRowsStillToCome) {
    // Subscribers 7 to 30, in the statement's order.
    const std::vector<int> expected = fetchedAtOnce(kLateFirstRow);
    ASSERT_EQ(expected.size(), 24u);
    const int firstPid = expected.front();
    const auto flagsOf = [&](int pid) {
        return db.queryInt(
            "SELECT DRUGI * 1000 + RABOTA * 100 + RODICHI * 10 + UCHEBA FROM TSPR WHERE PID = " +
            std::to_string(pid));
    };
    struct Case {
        const char* name;
        int flagsBefore;              // every subscriber's four groups, 0 or 1
        const char* answer;           // to the one question the action asks, or nullptr
        std::function<void()> before; // ahead of the re-query
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a first/next/eof loop", 0, nullptr, [] {},
         [&] {
             std::vector<int> seen;
             ds->first();
             while (!ds->eof()) {
                 seen.push_back(pidAt(ds->currentRow()));
                 ds->next();
             }
             EXPECT_EQ(seen, expected);
         },
         [] {}},
        {"clear groups, Yes", 1, "Yes", [] {}, [&] { w->BitBtn5->click(); },
         [&] {
             // Every listed subscriber is out of every group; nobody else was touched.
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID BETWEEN 7 AND 30 AND "
                                   "DRUGI + RABOTA + RODICHI + UCHEBA > 0"),
                       0);
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE DRUGI + RABOTA + RODICHI + UCHEBA = 4"),
                       kSubscribers - 24);
         }},
        {"membership button in the whole base", 0, nullptr, [] {}, [&] { w->SpeedButton1->click(); },
         [&] {
             EXPECT_EQ(flagsOf(firstPid), 1000);
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE DRUGI = 1"), 1);
         }},
        {"membership button of the shown group", 1, nullptr, [&] { w->BitBtn1->click(); },
         [&] { w->SpeedButton1->click(); },
         [&] {
             EXPECT_EQ(flagsOf(firstPid), 111);
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE DRUGI = 0"), 1);
         }},
        {"a character typed into the grid", 0, nullptr, [] {},
         [&] {
             w->DBGridEh1->setFocus();
             typeInto(w->DBGridEh1, QStringLiteral("5"));
         },
         [&] {
             // Into the first row's cell, as into any listed row: no new subscriber is started.
             EXPECT_NE(ds->state(), DbDataSet::State::Insert);
             EXPECT_EQ(ds->currentRow(), 0);
             EXPECT_EQ(pidAt(0), firstPid);
             w->DBGridEh1->setFocus();
             QTest::keyClick(w->DBGridEh1, Qt::Key_Escape);
             QTest::keyClick(w->DBGridEh1, Qt::Key_Escape);
         }},
        {"Ctrl+End in the grid", 0, nullptr, [] {},
         [&] {
             w->DBGridEh1->setFocus();
             QTest::keyClick(w->DBGridEh1, Qt::Key_End, Qt::ControlModifier);
         },
         [&] {
             EXPECT_EQ(ds->currentRow(), 23);
             EXPECT_EQ(w->DBGridEh1->currentIndex().row(), 23);
             EXPECT_EQ(pidAt(23), expected.back());
         }},
        {"Ctrl+Delete in the grid, OK", 0, "OK", [] {},
         [&] {
             w->DBGridEh1->setFocus();
             QTest::keyClick(w->DBGridEh1, Qt::Key_Delete, Qt::ControlModifier);
         },
         [&] {
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = " + std::to_string(firstPid)), 0);
             EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), kSubscribers - 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswerer answerer(QString::fromLatin1(c.answer ? c.answer : "OK"));
        const std::string flag = std::to_string(c.flagsBefore);
        db.execute("UPDATE TSPR SET DRUGI = " + flag + ", RABOTA = " + flag + ", RODICHI = " + flag +
                   ", UCHEBA = " + flag);
        c.before();
        requery(*ds, kLateFirstRow);
        ASSERT_EQ(ds->rowCount(), 0) << "the first row came too soon to show anything";
        ASSERT_TRUE(ds->isStreaming());
        c.act();
        c.check();
        // Back to the whole base, read at full speed.
        ds->setStreamSlice(0);
        w->BitBtn6->click();
        finishStream();
        ds->setStreamSlice(kSlice);
        ASSERT_EQ(answerer.boxes().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_NE(answerer.boxes()[0].icon, QMessageBox::Critical)
                << answerer.boxes()[0].text.toStdString();
        }
    }
}

TEST_F(Streaming, TheStreamEndsWhenAnActionsPauseTakesItsEnd) {
    ds->setStreamSlice(0);
    std::vector<WindowAction> actions = gridPostActions(*ds, w->DBGridEh1, db);
    actions.push_back(
        {"navigator Refresh", [&] { w->DBNavigator1->button(DbNavigator::Refresh)->click(); }, [] {}});
    actions.push_back({"navigator Delete", [&] { w->DBNavigator1->button(DbNavigator::Delete)->click(); },
                       [&] { EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 1"), 0); }});
    expectStreamEndsAfterAnEndTakenByAPause(*ds, actions);
}

TEST(DistrictStreaming, TheStreamEndsWhenAnActionsPauseTakesItsEnd) {
    testsupport::TestDatabase db;
    db.insert(generatedRows());
    testsupport::ScopedCurrentDir cd(db.dir());
    DistrictParts parts;
    parts.createAll();
    testsupport::finishStream(*DataModule2->pFIBDataSet1);
    DbDataSet& ds = *DataModule2->pFIBDataSet1;
    DbGrid* grid = GlFrame->DBGridEh1;
    std::vector<WindowAction> actions = gridPostActions(ds, grid, db);
    actions.push_back({"Ctrl+Delete in the grid, OK",
                       [&] {
                           grid->setFocus();
                           QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
                       },
                       [&] { EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 1"), 0); }});
    expectStreamEndsAfterAnEndTakenByAPause(ds, actions);
    parts.destroyAll();
}

// The tail of kSlowEnd made slower still: four joins of four hundred subscribers with the directory.
const QString kSlowerEnd =
    QStringLiteral("SELECT * FROM TSPR a WHERE a.PID < 5 OR (a.PID > %1 AND EXISTS "
                   "(SELECT 1 FROM TSPR b, TSPR c WHERE b.PID <= 400 AND b.PID + c.PID = -a.PID))")
        .arg(kSubscribers - 4);

// Waits for rows still to come let the window answer, and Esc gives the wait up: the current row stays,
// nothing is reported, the rows go on arriving, and the same action afterwards does what it always did.
TEST_F(Streaming, EscGivesUpAWaitForRowsStillToComeAndTheRowsKeepArriving) {
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> checkDone; // the action run again once every row is there
    };
    DbGrid* grid = w->DBGridEh1;
    const Case cases[] = {
        {"Ctrl+End", [&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); },
         [&] { EXPECT_EQ(ds->currentRow(), ds->rowCount() - 1); }},
        {"the navigator's Last", [&] { w->DBNavigator1->button(DbNavigator::Last)->click(); },
         [&] { EXPECT_EQ(ds->currentRow(), ds->rowCount() - 1); }},
        {"the find dialog, text no row holds",
         [&] {
             grid->setFocus();
             QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
             ASSERT_TRUE(grid->findDialog());
             grid->findDialog()->textBox()->setCurrentText(QStringLiteral("никого нет"));
             QTest::mouseClick(grid->findDialog()->findNextButton(), Qt::LeftButton);
         },
         [&] {
             QTest::mouseClick(grid->findDialog()->findNextButton(), Qt::LeftButton);
             EXPECT_EQ(ds->currentRow(), 0);
             grid->findDialog()->close();
         }},
    };
    ds->setStreamSlice(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswerer answerer(QStringLiteral("OK"));
        requery(*ds, kSlowerEnd);
        holdFirstRows(*ds, 4);
        ASSERT_TRUE(ds->isStreaming());
        ASSERT_EQ(ds->rowCount(), 4);
        grid->setFocus();
        // Fires at the first turn of the loop inside the wait: the user presses Esc while waiting.
        bool pressed = false;
        QTimer::singleShot(0, grid, [&] {
            pressed = true;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);
        });
        c.act();
        EXPECT_TRUE(pressed) << "the action did not let the window answer while it waited";
        EXPECT_EQ(ds->currentRow(), 0);
        EXPECT_EQ(grid->currentIndex().row(), 0);
        EXPECT_TRUE(answerer.boxes().empty()) << answerer.boxes()[0].text.toStdString();
        finishStream();
        EXPECT_EQ(ds->rowCount(), 4);
        c.act();
        c.checkDone();
        expectConsistentList();
    }
}

// A post waits for the reader's fetch to end before it uses the attachment: the window answers meanwhile,
// and Esc gives the post up with the row still in edit and nothing written; posting again stores it.
TEST_F(Streaming, APostWaitingForALongFetchLetsTheWindowAnswerAndCanBeGivenUp) {
    ds->setStreamSlice(0);
    for (const bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "Esc while waiting" : "waited out");
        requery(*ds, kSlowerEnd);
        holdFirstRows(*ds, 4);
        ASSERT_TRUE(ds->isStreaming());
        ASSERT_EQ(ds->rowCount(), 4);
        const int pid = pidAt(0);
        ds->edit();
        ds->fieldByName("POMETKI").setAsString(giveUp ? QStringLiteral("given up")
                                                      : QStringLiteral("waited"));
        bool answered = false;
        QTimer::singleShot(0, w, [&] {
            answered = true;
            if (giveUp)
                QTest::keyClick(w->DBGridEh1, Qt::Key_Escape);
        });
        if (giveUp) {
            EXPECT_THROW(ds->post(), WaitCancelled);
            EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
            EXPECT_EQ(ds->fieldByName("POMETKI").asString(), QStringLiteral("given up"));
            EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'given up'"), 0);
        } else {
            ds->post();
            EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'waited' AND PID = " +
                                  std::to_string(pid)),
                      1);
        }
        EXPECT_TRUE(answered) << "the post held the window while the reader's fetch went on";
        finishStream();
        if (giveUp) {
            ds->post();
            EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'given up' AND PID = " +
                                  std::to_string(pid)),
                      1);
        }
        EXPECT_EQ(ds->rowCount(), 4);
    }
}

// Counting the list (the group views' empty-list lock) scans it; a slow count lets the window answer and
// Esc gives it up. The connection is usable afterwards: no cancel request is left to fail the next call.
TEST_F(Streaming, ASlowCountLetsTheWindowAnswerAndCanBeGivenUp) {
    ds->setStreamSlice(0);
    requery(*ds, kSlowerEnd);
    finishStream();
    ASSERT_EQ(ds->rowCount(), 4);
    for (const bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "Esc while counting" : "counted");
        bool answered = false;
        QTimer::singleShot(0, w, [&] {
            answered = true;
            if (giveUp)
                QTest::keyClick(w->DBGridEh1, Qt::Key_Escape);
        });
        if (giveUp)
            EXPECT_THROW(ds->serverRecordCount(), WaitCancelled);
        else
            EXPECT_EQ(ds->serverRecordCount(), 4);
        EXPECT_TRUE(answered) << "the count held the window";
        const int pid = pidAt(1);
        ds->moveTo(1);
        ds->edit();
        ds->fieldByName("POMETKI").setAsString(QStringLiteral("after the count"));
        ds->post();
        EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'after the count' AND PID = " +
                              std::to_string(pid)),
                  1);
    }
}

TEST_F(Streaming, TheBusyPointerShowsWhileRowsArrive) {
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    typeName(QString::fromUtf8("а"));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_EQ(ds->currentRow(), 0);
    finishStream();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
}

TEST_F(Streaming, AnErrorWhileRowsArriveIsShownOnceAndTheRowsReadStayListed) {
    // The engine fails on the row with PID 600, long after the first rows were shown.
    ModalAnswerer answerer(QStringLiteral("OK"));
    requery(*ds, QStringLiteral("SELECT * FROM TSPR WHERE 1/(PID-600) <> 0"));
    ASSERT_TRUE(ds->isStreaming());
    finishStream();
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_TRUE(
        answerer.boxes()[0].text.startsWith(QStringLiteral("DataModule2.pFIBDataSet1.SelectQuery:\n")))
        << answerer.boxes()[0].text.toStdString();
    EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(ds->isActive());
    EXPECT_EQ(ds->rowCount(), 599);
    EXPECT_FALSE(ds->canFetchMore());
    expectConsistentList();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The next change starts afresh.
    typeName(QString::fromUtf8("а"));
    finishStream();
    EXPECT_GT(ds->rowCount(), 700);
    EXPECT_EQ(answerer.boxes().size(), 1u);
}

TEST_F(Streaming, ClosingTheWindowWhileRowsArriveEndsTheLoopWithZero) {
    w->show();
    bool streamingAtClose = false;
    QTimer::singleShot(0, w, [&] {
        w->Edit2->setFocus();
        typeInto(w->Edit2, QString::fromUtf8("а"));
        QCoreApplication::processEvents();
        streamingAtClose = ds->isStreaming();
        w->close();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(streamingAtClose);
}
