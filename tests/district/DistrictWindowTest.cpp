/*
 * Tests the district directory window over a temporary database of three subscribers: its size,
 * fonts and columns, the search boxes that rewrite the data set's SELECT, tab order and focus on
 * activation, and what posts do to the photo and group columns. Each test gets a fixture that
 * seeds the database, holds a ScopedCurrentDir for the database's folder, creates the district
 * parts and keeps the window and its data set in plain pointers. TearDown destroys the parts
 * before releasing the directory, the reverse of the order in SetUp.
 */
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "district/DistrictProgram.h"
#include "district/GlFrame.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// A fresh database and freshly created parts for each test.
class DistrictWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Only row 1 carries photo bytes, which EditsLeaveThePhotosAlone expects an edit to keep.
        db.insert({
            RawSubscriber{.pid = 1,
                          .phone = "21012",
                          .name = cp1251("Иванов И.И."),
                          .house = "10",
                          .photo = std::string("JPEG")},
            RawSubscriber{.pid = 2, .phone = "21345", .name = cp1251("Петрова А.В."), .house = "21"},
            RawSubscriber{.pid = 3, .phone = "30000", .name = cp1251("Сидоров С.С."), .house = "3"},
        });
        // The directory is taken before the parts are created and released only after they are
        // destroyed.
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        parts.createAll();
        testsupport::finishStream(*DataModule2->pFIBDataSet1);
        // Plain copies of globals, read only after createAll; they own nothing.
        w = GlFrame;
        ds = DataModule2->pFIBDataSet1;
    }
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }

    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    DistrictParts parts;
    TGlFrame* w = nullptr;
    DbDataSet* ds = nullptr;
};

} // namespace

TEST_F(DistrictWindow, ListsEveryoneWithoutPhotoOrGroupColumnsInAFixedSizeWindow) {
    EXPECT_EQ(w->DataSource1->dataSet(), ds);
    // The table has a FOTO column, as EditsLeaveThePhotosAlone shows, yet the data set carries no
    // such field.
    EXPECT_EQ(ds->findField("FOTO"), nullptr);
    EXPECT_EQ(w->DBGridEh1->model()->rowCount(), 3);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(" Телефонный справочник - Зарвикский район"));
    EXPECT_EQ(w->size(), QSize(577, 297));
    EXPECT_EQ(w->minimumSize(), w->maximumSize()); // dragging the frame changes nothing
    EXPECT_FALSE(w->DBGridEh1->testOption(DbGrid::Indicator));
    EXPECT_FALSE(w->DBGridEh1->testOption(DbGrid::EditActions));
    ASSERT_EQ(w->DBGridEh1->gridColumnCount(), 6);
    EXPECT_EQ(w->DBGridEh1->column(2)->title(), QString::fromUtf8("Улица (деревня)"));
    EXPECT_EQ(w->DBGridEh1->column(0)->background(), QColor(Qt::yellow));
    EXPECT_TRUE(w->DBGridEh1->font().bold());
    EXPECT_FALSE(w->DBGridEh1->horizontalHeader()->font().bold()); // not taken over from the cells
    EXPECT_EQ(w->DBGridEh1->horizontalHeader()->font().family(), QStringLiteral("MS Sans Serif"));
    // No column shows an edit button.
    for (int c = 0; c < 6; ++c)
        EXPECT_FALSE(w->DBGridEh1->column(c)->hasVisibleButton());
}

TEST_F(DistrictWindow, BoxesSearchTheirColumnsAndRefuseExtraCharacters) {
    typeInto(w->Edit2, QString::fromUtf8("ова"));
    // Typing into Edit2 re-queries with a FIO condition; of the three names only Петрова contains
    // "ова", so one row remains.
    EXPECT_EQ(ds->selectSql().toStdString(), "SELECT * FROM TSPR WHERE FIO CONTAINING 'ова'");
    EXPECT_EQ(ds->rowCount(), 1);
    typeInto(w->Edit4, "2");
    // The second box joins its condition with AND; the expected text pins the double space before
    // N_DOMA exactly as produced.
    EXPECT_EQ(ds->selectSql().toStdString(),
              "SELECT * FROM TSPR WHERE FIO CONTAINING 'ова' AND  N_DOMA CONTAINING '2'");
    w->Edit2->clear();
    w->Edit4->clear();
    // Clearing both boxes brings back all three rows.
    EXPECT_EQ(ds->rowCount(), 3);

    // Each box with the most characters it accepts; typing thirty '7's must leave exactly that
    // many.
    const std::pair<QLineEdit*, int> limits[] = {{w->Edit1, 5}, {w->Edit2, 25}, {w->Edit3, 20},
                                                 {w->Edit4, 3}, {w->Edit5, 3},  {w->Edit6, 13}};
    for (const auto& [box, max] : limits) {
        typeInto(box, QString(30, QLatin1Char('7')));
        EXPECT_EQ(box->text().size(), max) << box->objectName().toStdString();
        box->clear();
    }
    EXPECT_EQ(w->Edit1->height(), 22);
    EXPECT_EQ(w->Edit2->height(), 21);
}

TEST_F(DistrictWindow, TabRunsThroughTheBoxesInOrderToTheGrid) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // On first activation the grid, not the first box, takes the focus.
    EXPECT_EQ(QApplication::focusWidget(), w->DBGridEh1);
    w->Edit1->setFocus();
    // From Edit1, Tab runs through Edit2 to Edit6 and ends on the grid.
    for (QWidget* next : {static_cast<QWidget*>(w->Edit2), static_cast<QWidget*>(w->Edit3),
                          static_cast<QWidget*>(w->Edit4), static_cast<QWidget*>(w->Edit5),
                          static_cast<QWidget*>(w->Edit6), static_cast<QWidget*>(w->DBGridEh1)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(DistrictWindow, EditsLeaveThePhotosAlone) {
    ds->edit();
    ds->fieldByName("N_DOMA").setAsString("99");
    // Posting an edit through a data set without FOTO must not write NULL over the stored photo.
    ds->post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 1 AND N_DOMA = '99' AND FOTO IS NOT NULL"),
              1);
}

TEST_F(DistrictWindow, PostsLeaveGroupsSetMeanwhileElsewhereAndNewRowsStartOutOfEveryGroup) {
    // The district program read row 1 out of every group; another connection then puts it in two.
    ASSERT_EQ(ds->fieldByName("PID").asInteger(), 1);
    ASSERT_EQ(ds->fieldByName("DRUGI").asInteger(), 0);
    // After this update the row held by the data set still shows 0 in both groups.
    db.execute("UPDATE TSPR SET DRUGI = 1, UCHEBA = 1 WHERE PID = 1");

    ds->edit();
    ds->fieldByName("POMETKI").setAsString(QString::fromUtf8("сосед"));
    // The post must keep the groups set by the other connection: DRUGI and UCHEBA stay 1, RABOTA
    // and RODICHI 0, and the notes are stored as Windows-1251.
    ds->post();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 1 AND DRUGI = 1 AND RABOTA = 0 AND "
                          "RODICHI = 0 AND UCHEBA = 1 AND POMETKI = '" +
                          cp1251("сосед") + "'"),
              1);
    // The re-read after the post shows what the database holds.
    EXPECT_EQ(ds->fieldByName("DRUGI").asInteger(), 1);

    // A new row gets 0 in all four groups and no photo; its PID is read back after the post.
    ds->insert();
    ds->fieldByName("FIO").setAsString(QString::fromUtf8("Новиков Н.Н."));
    ds->post();
    const int pid = ds->fieldByName("PID").asInteger();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = " + std::to_string(pid) +
                          " AND DRUGI = 0 AND RABOTA = 0 AND RODICHI = 0 AND UCHEBA = 0 AND FOTO IS NULL"),
              1);
}

TEST_F(DistrictWindow, SearchBoxesSearchWhatTheyShow) {
    // Each case gives the box, whether the input is pasted with Ctrl+V or typed, the input, what
    // the box should show and the rows left.
    const struct {
        QLineEdit* box;
        bool pasted;
        QString input;
        QString shown;
        int rows;
    } cases[] = {
        {w->Edit6, false, QString::fromUtf8("中"), QString(), 3},
        {w->Edit6, true, QString::fromUtf8("中"), QString(), 3},
        {w->Edit2, false, QString::fromUtf8("Петрови") + QStringLiteral("\u0306"),
         QString::fromUtf8("Петровй"), 0},
        {w->Edit2, true, QString::fromUtf8("ова\t"), QString::fromUtf8("ова"), 1},
        {w->Edit1, true,
         QString::fromUtf8("2\u00A0") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("1345"),
         QString::fromUtf8("2\u00A0134"), 0},
    };
    // In order: the CJK character is refused typed or pasted; 'и' followed by a combining breve
    // shows as the composed 'й'; a pasted trailing tab is dropped; in Edit1 the no-break space
    // stays, the character after it is dropped and the text stops at five characters: '2',
    // no-break space, '134'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const QString sqlBefore = ds->selectSql();
        if (c.pasted) {
            QApplication::clipboard()->setText(c.input);
            QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeInto(c.box, c.input);
        }
        EXPECT_EQ(c.box->text(), c.shown);
        // A refused character must leave the query untouched; otherwise the shown text must appear
        // quoted in a CONTAINING condition.
        if (c.shown.isEmpty())
            EXPECT_EQ(ds->selectSql(), sqlBefore) << "a refused character re-queried";
        else
            EXPECT_TRUE(ds->selectSql().contains(QStringLiteral("CONTAINING '") + c.shown + u'\''))
                << ds->selectSql().toStdString();
        EXPECT_EQ(ds->rowCount(), c.rows);
        c.box->clear();
    }
}

TEST_F(DistrictWindow, ComingBackFromAnotherWindowOfTheProgramPutsTheFocusOnTheGrid) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), w->DBGridEh1); // the first activation
    w->Edit2->setFocus();

    // A second top-level window takes the activation; coming back must put the focus on the grid
    // even though Edit2 had it before.
    QWidget other(nullptr, Qt::Window);
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), w->DBGridEh1);
}
