/*
 * Tests the personal program's main window as a whole. A fixture fills a test database with four
 * subscribers and makes its directory the current one. It then sets the application title and
 * creates every part as the program does at start. The tests drive the window's filter boxes,
 * grid, navigator and tooltips, and check the statement the data set ran, the rows it lists, the
 * focus order, the layout after a resize and the message boxes shown. Two tests run without the
 * fixture, to check a main window built alone and a start with no database.
 */
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dataset/DbError.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbNavigator.h"
#include "personal/Form3.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// The personal program's parts, created as at start, over a database of four subscribers.
class PersonalWindow : public ::testing::Test {
protected:
    // The order matters: the rows go in before the parts exist, and the database directory must be
    // current when createAll runs. The missing-database test shows that an empty current directory
    // makes the open fail.
    void SetUp() override {
        // Pid 2 has no flat, and pid 4 has no street and a Latin note. The filter cases below rely
        // on this. Cyrillic texts go through cp1251 before they are stored.
        db.insert({
            RawSubscriber{.pid = 1,
                          .phone = "21012",
                          .name = cp1251("Иванов И.И."),
                          .street = cp1251("Ленина"),
                          .house = "10",
                          .flat = "1",
                          .notes = cp1251("сосед")},
            RawSubscriber{.pid = 2,
                          .phone = "21345",
                          .name = cp1251("Петрова А.В."),
                          .street = cp1251("Мира"),
                          .house = "21"},
            RawSubscriber{.pid = 3,
                          .phone = "30000",
                          .name = cp1251("Сидоров С.С."),
                          .street = cp1251("Ленина"),
                          .house = "3",
                          .flat = "12"},
            RawSubscriber{
                .pid = 4, .phone = "31111", .name = cp1251("Андреев А.А."), .house = "1", .notes = "Dr. Who"},
        });
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        // The error boxes take this title, as the refused-statement test checks.
        ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
        // createAll fills the global pointers GlFrameFull, DataModule2 and Form3, which the
        // fixture and the tests read from here on.
        parts.createAll();
        testsupport::finishStream(*DataModule2->pFIBDataSet1);
        w = GlFrameFull;
        ds = DataModule2->pFIBDataSet1;
    }
    // Undoes SetUp in reverse order: the parts are destroyed while the database directory is still
    // current.
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }
    // Reads PID from every data set row into a set, so the comparisons ignore the order in which
    // rows are listed.
    std::set<int> listedPids() const {
        std::set<int> pids;
        for (int r = 0; r < ds->rowCount(); ++r)
            pids.insert(ds->value(r, ds->fieldByName("PID")).toInt());
        return pids;
    }

    // w and ds only point into objects that parts creates; they own nothing and are invalid after
    // TearDown.
    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    PersonalParts parts;
    TGlFrameFull* w = nullptr;
    DbDataSet* ds = nullptr;
};

} // namespace

// Without the data module the window has no data set to show, so binding must come from the data
// module when the parts are created together.
TEST(PersonalStartup, MainWindowComesFirstUnboundThenTheDataModuleBindsIt) {
    TGlFrameFull alone;
    EXPECT_EQ(alone.DataSource1->dataSet(), nullptr);
    EXPECT_FALSE(alone.isVisible());
    EXPECT_FALSE(alone.BitBtn6->isEnabled());
}

// Andreev was inserted last, yet he is the first grid row, so rows are listed sorted by name and
// not in insertion order.
TEST_F(PersonalWindow, StartsWithEverySubscriberSortedByNameAndEverythingHidden) {
    EXPECT_EQ(w->DataSource1->dataSet(), ds);
    EXPECT_EQ(namePath(ds), "DataModule2.pFIBDataSet1");
    EXPECT_TRUE(ds->isActive());
    ASSERT_EQ(w->DBGridEh1->model()->rowCount(), 4);
    EXPECT_EQ(w->DBGridEh1->model()->index(0, 1).data().toString(), QString::fromUtf8("Андреев А.А."));
    EXPECT_FALSE(w->isVisible());
    ASSERT_NE(Form3, nullptr);
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Form3->windowTitle(), QString::fromUtf8("Фото"));
    EXPECT_EQ(w->Label9->text(), QString::fromUtf8("Вся база"));
    EXPECT_TRUE(w->DBGridEh1->columnByFieldName("FOT")->hasVisibleButton());
}

// The current directory is an empty temporary one, so the database open fails. FAIL() is reached
// only if both createAll and finishStream return normally.
TEST(PersonalStartup, MissingDatabaseFailsTheDataModuleAndLeavesNothingBehind) {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cd(dir.path());
    PersonalParts parts;
    try {
        parts.createAll();
        testsupport::finishStream(*DataModule2->pFIBDataSet1);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("DataModule2.pFIBDatabase1:\nI/O error during \"open\""))
            << e.what();
    }
    // The failed data module is left null, while the window created before it survives unbound and
    // hidden, so destroyAll is still needed.
    EXPECT_EQ(DataModule2, nullptr);
    ASSERT_NE(GlFrameFull, nullptr);
    EXPECT_FALSE(GlFrameFull->isVisible());
    EXPECT_EQ(GlFrameFull->DataSource1->dataSet(), nullptr);
    parts.destroyAll();
}

// Each case names its box through a member pointer, so one loop covers all six boxes. Example:
// Edit4 with "1" matches houses 10, 21 and 1 (pids 1, 2 and 4) but not house 3.
TEST_F(PersonalWindow, TypingIntoEachBoxRequeriesWithTheExactStatement) {
    struct Case {
        QLineEdit* TGlFrameFull::*box;
        const char* typed;
        const char* statement;
        std::set<int> pids;
    };
    // The expected pids show that matching ignores case: "ЛЕН" finds Ленина and "dr." finds "Dr.
    // Who". In the last case the single quote is doubled in the statement and nothing matches.
    const Case cases[] = {
        {&TGlFrameFull::Edit1, "213", "SELECT * FROM TSPR WHERE N_TELEFONA CONTAINING '213'", {2}},
        {&TGlFrameFull::Edit2, "ов", "SELECT * FROM TSPR WHERE FIO CONTAINING 'ов'", {1, 2, 3}},
        {&TGlFrameFull::Edit3, "ЛЕН", "SELECT * FROM TSPR WHERE ULICA CONTAINING 'ЛЕН'", {1, 3}},
        {&TGlFrameFull::Edit4, "1", "SELECT * FROM TSPR WHERE N_DOMA CONTAINING '1'", {1, 2, 4}},
        {&TGlFrameFull::Edit5, "12", "SELECT * FROM TSPR WHERE N_KVARTIRI CONTAINING '12'", {3}},
        {&TGlFrameFull::Edit6, "dr.", "SELECT * FROM TSPR WHERE POMETKI CONTAINING 'dr.'", {4}},
        {&TGlFrameFull::Edit2, "O'", "SELECT * FROM TSPR WHERE FIO CONTAINING 'O'''", {}},
    };
    for (const Case& c : cases) {
        QLineEdit* box = w->*c.box;
        typeInto(box, QString::fromUtf8(c.typed));
        EXPECT_EQ(ds->selectSql().toStdString(), c.statement);
        EXPECT_EQ(listedPids(), c.pids) << c.statement;
        EXPECT_EQ(w->DBGridEh1->model()->rowCount(), static_cast<int>(c.pids.size()));
        // The cursor lands on the first row when any row matches, and on -1 when the result is
        // empty.
        EXPECT_EQ(ds->currentRow(), c.pids.empty() ? -1 : 0);
        box->clear(); // clearing the box is a change too: everyone is listed again
        // With every box empty the statement has no WHERE clause and keeps its trailing space.
        EXPECT_EQ(ds->selectSql().toStdString(), "SELECT * FROM TSPR ");
        EXPECT_EQ(listedPids().size(), 4u);
    }
    // Two filled boxes are joined with AND, with the name condition first even though the flat box
    // was typed first. The doubled space after AND is part of the expected text.
    typeInto(w->Edit5, "1");
    typeInto(w->Edit2, "ов");
    EXPECT_EQ(ds->selectSql().toStdString(),
              "SELECT * FROM TSPR WHERE FIO CONTAINING 'ов' AND  N_KVARTIRI CONTAINING '1'");
}

// A box change throws away an unposted grid edit: the state returns to Browse and the typed name
// never reaches the table.
TEST_F(PersonalWindow, BoxChangeDropsAnOpenGridEditAndShowsDatabaseErrorsInTheBox) {
    ds->edit();
    ds->fieldByName("FIO").setAsString("Unsaved");
    typeInto(w->Edit2, "a");
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'Unsaved'"), 0);

    // The database refuses the statement: the error box shows it and the window goes on.
    db.execute("ALTER TABLE TSPR ALTER COLUMN POMETKI TO POMETKI2");
    ModalAnswerer answer("OK");
    typeInto(w->Edit6, "x");
    ASSERT_EQ(answer.boxes().size(), 1u);
    EXPECT_EQ(answer.boxes()[0].title, QString::fromUtf8("ПТС.ZaRVIK"));
    EXPECT_TRUE(answer.boxes()[0].text.startsWith("DataModule2.pFIBDataSet1.SelectQuery:\n"))
        << answer.boxes()[0].text.toStdString();
    // After the failure the data set is closed and the grid is empty, but no exception reaches the
    // test.
    EXPECT_FALSE(ds->isActive());
    EXPECT_EQ(w->DBGridEh1->model()->rowCount(), 0);
}

TEST_F(PersonalWindow, BoxesRefuseCharactersPastTheirMaximumLength) {
    const std::pair<QLineEdit*, int> limits[] = {{w->Edit1, 5}, {w->Edit2, 25}, {w->Edit3, 20},
                                                 {w->Edit4, 3}, {w->Edit5, 3},  {w->Edit6, 13}};
    for (const auto& [box, max] : limits) {
        // Forty characters are typed into each box; each box keeps only as many as its limit in
        // the table above.
        typeInto(box, QString(40, QLatin1Char('9')));
        EXPECT_EQ(box->text().size(), max) << box->objectName().toStdString();
        box->clear();
    }
}

TEST_F(PersonalWindow, TabGoesFromTheHouseNumberBoxThroughTheRowToTheGrid) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), w->DBGridEh1); // activation puts the focus on the grid
    // Focus starts on the house box, so the expected order wraps around to the phone box, skips
    // the house box and ends on the grid. The loop stops there.
    w->Edit4->setFocus();
    QWidget* expected[] = {w->Edit1, w->Edit2, w->Edit3, w->Edit5, w->Edit6, w->DBGridEh1};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
        if (next == w->DBGridEh1)
            break;
    }
}

TEST_F(PersonalWindow, HintMarkersBecomeLineBreaksInTheWindowsOwnControlsOnly) {
    // FormCreate has already run at start, so no control of the window may still hold a raw '@'
    // marker.
    for (QWidget* c : w->findChildren<QWidget*>())
        EXPECT_FALSE(c->toolTip().contains('@')) << c->objectName().toStdString();
    EXPECT_EQ(w->Edit2->toolTip(), QString::fromUtf8("Ведите Ф.И.О. (пример: Серов Б.Е.)"));
    w->Edit1->setToolTip("line one@line two");
    w->DBNavigator1->button(DbNavigator::First)->setToolTip("first@button");
    // Running FormCreate again turns '@' into a carriage return in the window's own edit box, but
    // not in the navigator button's tooltip.
    w->FormCreate();
    EXPECT_EQ(w->Edit1->toolTip(), "line one\rline two");
    EXPECT_EQ(w->DBNavigator1->button(DbNavigator::First)->toolTip(), "first@button");
}

TEST_F(PersonalWindow, ResizingGrowsTheGridAndNotesBoxAndKeepsTheNavigatorAtTheRightEdge) {
    w->show();
    const QRect grid = w->DBGridEh1->geometry();
    const QRect notes = w->Edit6->geometry();
    const QRect nav = w->DBNavigator1->geometry();
    const QRect label10 = w->Label10->geometry();
    const QRect phone = w->Edit1->geometry();
    // Example: growing the window by 200 by 100 adds 200 to the grid's width and 100 to its
    // height, adds 200 to the notes box's width, and moves the navigator and Label10 200 to the
    // right. The phone box and Panel1 stay where they are.
    w->resize(w->width() + 200, w->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(w->DBGridEh1->geometry(), grid.adjusted(0, 0, 200, 100));
    EXPECT_EQ(w->Edit6->geometry(), notes.adjusted(0, 0, 200, 0));
    EXPECT_EQ(w->DBNavigator1->geometry(), nav.translated(200, 0));
    EXPECT_EQ(w->Label10->geometry(), label10.translated(200, 0));
    EXPECT_EQ(w->Edit1->geometry(), phone);
    EXPECT_EQ(w->Panel1->width(), 145);
    EXPECT_FALSE(w->DBGridEh1->horizontalScrollBar()->isVisible());
    // The columns keep their proportions: the name column stays about 134/54 of the phone column.
    const double ratio = double(w->DBGridEh1->columnWidth(1)) / w->DBGridEh1->columnWidth(0);
    EXPECT_NEAR(ratio, 134.0 / 54.0, 0.15);
}

TEST_F(PersonalWindow, NavigatorDeletesWithoutAQuestionCtrlDeleteAsksFirst) {
    // The navigator button deletes at once: no box is recorded and the table drops from four rows
    // to three.
    ModalAnswerer answerCancel("Cancel");
    w->DBNavigator1->button(DbNavigator::Delete)->click();
    EXPECT_TRUE(answerCancel.boxes().empty());
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 3);

    w->show();
    w->DBGridEh1->setFocus();
    // Ctrl+Delete in the grid asks first. Answering Cancel keeps the count at three.
    QTest::keyClick(w->DBGridEh1, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(answerCancel.boxes().size(), 1u);
    EXPECT_EQ(answerCancel.boxes()[0].title, "Confirm");
    EXPECT_EQ(answerCancel.boxes()[0].text, "Delete record?");
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 3);
}

TEST_F(PersonalWindow, NavigatorShowsItsSevenStartButtonsWithTheirHints) {
    const auto visible = w->DBNavigator1->visibleButtons();
    EXPECT_EQ(visible, DbNavigator::First | DbNavigator::Prior | DbNavigator::Next | DbNavigator::Last |
                           DbNavigator::Insert | DbNavigator::Delete | DbNavigator::Refresh);
    // The Delete hint ends with a space; the comparison includes it.
    EXPECT_EQ(w->DBNavigator1->button(DbNavigator::Delete)->toolTip(), QString::fromUtf8("Удалить "));
    EXPECT_EQ(w->DBNavigator1->button(DbNavigator::Refresh)->toolTip(), QString::fromUtf8("Обновить"));
}
