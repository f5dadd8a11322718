/*
 * Tests the data grid together with a navigator over the directory fixture, driving both with real
 * keys and mouse clicks. Each test builds the same window over sample rows sorted by name. It
 * checks that the dataset's state and current row, the grid's model and current cell, and the rows
 * committed to the database agree. ModalAnswerer answers and records message boxes, and any Qt
 * warning, including those of QAbstractItemModelTester, fails the test in TearDown. Parameterized
 * tables cover the ways a new row ends, key paths at the ends of a list, and reaching the last row
 * of a partly fetched list.
 */
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbGridFindDialog.h"
#include "dbwidgets/DbGridModel.h"
#include "dbwidgets/DbNavigator.h"
#include "tests/dbwidgets/DirectoryFixture.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtWarnings.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using State = DbDataSet::State;
using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// Grid column indices in the order build adds them; a column added later, like PID in one test,
// takes index 4.
enum Col { Phone, Name, Street, Photo };

// A window with the grid and a navigator over the sample dataset, and one more control to take the
// focus away. Any Qt warning fails the test.
class GridTest : public ::testing::Test {
protected:
    // Sorted by name, row 0 is PID 2, row 1 is PID 1 and row 2 is PID 3; the tests' storedName
    // keys follow this order.
    void SetUp() override { build(DirectoryFixture::sampleRows()); }
    void TearDown() override { EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.text().toStdString(); }

    // A test may call build again with other rows. The old window goes first so its widgets stop
    // using the old source, then the new fixture replaces the old one.
    void build(const std::vector<RawSubscriber>& rows,
               DirectoryFixture::Fetch fetch = DirectoryFixture::Fetch::All) {
        window.reset();
        fx = std::make_unique<DirectoryFixture>(rows, fetch);
        window = std::make_unique<QWidget>();
        grid = new DbGrid(window.get());
        other = new QLineEdit(window.get());
        navigator = new DbNavigator(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(other);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        grid->addColumn(QStringLiteral("N_TELEFONA"), QStringLiteral("№ д.тел."), 54)
            ->setAlignment(Qt::AlignHCenter);
        grid->addColumn(QStringLiteral("FIO"), QStringLiteral("Ф.И.О."), 134);
        grid->addColumn(QStringLiteral("ULICA"), QStringLiteral("Улица (Деревня)"), 126);
        photo = grid->addColumn(QStringLiteral("FOT"), QStringLiteral("Фото"), 37);
        photo->setReadOnly(true);
        photo->setButtonStyle(DbGridColumn::ButtonStyle::Plus);
        grid->setOptions(grid->options() | DbGrid::DialogFind | DbGrid::EditActions | DbGrid::HighlightFocus);
        grid->setDataSource(&fx->source);
        navigator->setDataSource(&fx->source);
        window->resize(600, 300);
        window->show();
        // Keys sent later reach the grid only with the window active and the grid focused; the
        // assertion fails here otherwise.
        QApplication::setActiveWindow(window.get());
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    DbDataSet& ds() { return fx->dataSet; }
    // Reads the dataset, not the model, so comparing it with model data checks both sides.
    QString name(int row) { return ds().displayText(row, ds().fieldByName(QStringLiteral("FIO"))); }
    void selectCell(int row, int column) {
        // ClearAndSelect makes the cell current, which also moves the dataset's current row.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, column),
                                                QItemSelectionModel::ClearAndSelect);
        // Focus returns to the grid so the keys that follow reach it.
        grid->setFocus();
    }

    void click(DbNavigator::Button b) { QTest::mouseClick(navigator->button(b), Qt::LeftButton); }
    void clickRow(int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, Name)).center());
    }

    // The dataset's rows, the model's rows and the grid's row headers are the same rows, and
    // the grid's current row is the dataset's.
    void expectRowsAgree(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(grid->model()->rowCount(), ds().rowCount());
        EXPECT_EQ(grid->verticalHeader()->count(), ds().rowCount());
        // The current rows must match as well as the contents.
        EXPECT_EQ(grid->currentIndex().row(), ds().currentRow());
        for (int r = 0; r < ds().rowCount(); ++r)
            EXPECT_EQ(grid->model()->index(r, Name).data().toString(), name(r)) << r;
    }

    QtWarnings warnings;
    std::unique_ptr<DirectoryFixture> fx;
    std::unique_ptr<QWidget> window;
    DbGrid* grid = nullptr;
    QLineEdit* other = nullptr;
    DbNavigator* navigator = nullptr;
    DbGridColumn* photo = nullptr;
};

} // namespace

TEST_F(GridTest, FollowsTheDataSetBothWays) {
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // A move in the dataset moves the grid.
    ds().moveTo(2);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    const QRect cell = grid->visualRect(grid->model()->index(1, Name));
    // A click in the grid moves the dataset and keeps the clicked column current.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds().currentRow(), 1);
    EXPECT_EQ(grid->currentIndex().column(), Name);
}

TEST_F(GridTest, TypingEditsTheRowAndMovingStoresIt) {
    selectCell(0, Name);
    // Typing into a browsing row starts an edit.
    typeText(QStringLiteral("Яковлев"));
    EXPECT_EQ(ds().state(), State::Edit);
    // Moving off posts the row: row 0 is PID 2, so that stored name changes.
    pressKey(Qt::Key_Down);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(ds().currentRow(), 1);
    EXPECT_EQ(fx->storedName(2), QStringLiteral("Яковлев"));
}

TEST_F(GridTest, FirstEscapeUndoesTheCellSecondAbandonsTheRow) {
    selectCell(0, Phone);
    typeText(QStringLiteral("999"));
    pressKey(Qt::Key_Tab); // stores the phone in the field and goes on to the name cell
    EXPECT_EQ(grid->currentIndex().column(), Name);
    EXPECT_EQ(ds().displayText(0, ds().fieldByName(QStringLiteral("N_TELEFONA"))), QStringLiteral("999"));
    typeText(QStringLiteral("Ю"));

    // The first Escape drops only the editor's text; the phone already written to the field stays
    // and the row is still in edit.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(ds().state(), State::Edit);
    EXPECT_EQ(name(0), QStringLiteral("Андреев А.А."));
    EXPECT_EQ(ds().displayText(0, ds().fieldByName(QStringLiteral("N_TELEFONA"))), QStringLiteral("999"));

    // The second Escape cancels the whole row: the old phone comes back and nothing reaches the
    // database.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(ds().displayText(0, ds().fieldByName(QStringLiteral("N_TELEFONA"))), QStringLiteral("22222"));
    EXPECT_EQ(fx->count("N_TELEFONA = '999'"), 0);
}

TEST_F(GridTest, InsertKeyAddsARowAtTheCurrentRowAndArrowsDropItUnchanged) {
    selectCell(1, Name);
    // The new row takes index 1 and pushes the old row 1 down to index 2.
    pressKey(Qt::Key_Insert);
    EXPECT_EQ(ds().state(), State::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(ds().currentRow(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(name(2), QStringLiteral("Борисов Б.Б."));

    // Moving off a new row nobody typed into drops it; the dataset settles on the row that was at
    // index 1 before.
    pressKey(Qt::Key_Down);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(name(ds().currentRow()), QStringLiteral("Борисов Б.Б."));
    EXPECT_EQ(fx->count(), 3);
}

TEST_F(GridTest, DownOnTheLastRowAppendsAndATypedRowIsStored) {
    selectCell(2, Name);
    // Down on the last row appends a new row at index 3.
    pressKey(Qt::Key_Down);
    EXPECT_EQ(ds().state(), State::Insert);
    EXPECT_EQ(ds().currentRow(), 3);
    pressKey(Qt::Key_Down); // an unchanged new last row stays
    EXPECT_EQ(ds().currentRow(), 3);
    EXPECT_EQ(grid->model()->rowCount(), 4);

    // Once typed into, the new row is posted by Up.
    typeText(QStringLiteral("Новиков"));
    pressKey(Qt::Key_Up);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(fx->count(), 4);
    EXPECT_EQ(fx->storedName(4), QStringLiteral("Новиков")); // the key came from GEN_PID
}

TEST_F(GridTest, LeavingTheGridDropsAnUnchangedNewRowOnly) {
    selectCell(0, Name);
    pressKey(Qt::Key_Insert);
    // Losing focus drops an untouched new row.
    other->setFocus();
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 3);

    grid->setFocus();
    // A typed new row is kept when focus leaves: still in Insert, modified, not posted.
    pressKey(Qt::Key_Insert);
    typeText(QStringLiteral("Ершов"));
    other->setFocus(); // the editor writes its text back as the focus leaves
    EXPECT_EQ(ds().state(), State::Insert);
    EXPECT_TRUE(ds().isModified());
    EXPECT_EQ(grid->model()->rowCount(), 4);
}

// The button the confirmation gets, and the rows then left in both the database and the model.
struct DeleteCase {
    const char* answer;
    long long rowsLeft;
};

class GridDeleteTest : public GridTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(GridDeleteTest, CtrlDeleteAsksFirst) {
    selectCell(1, Name);
    // Each box that appears is recorded and answered with this button text.
    ModalAnswerer answerer(QString::fromLatin1(GetParam().answer));
    // Ctrl+Delete asks once before deleting the current row, row 1 (PID 1).
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    const auto& box = answerer.boxes().front();
    EXPECT_EQ(box.title, QStringLiteral("Confirm"));
    EXPECT_EQ(box.text, QStringLiteral("Delete record?"));
    EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_EQ(fx->count(), GetParam().rowsLeft);
    EXPECT_EQ(grid->model()->rowCount(), GetParam().rowsLeft);
}

// Cancel keeps all 3 rows; OK deletes one and leaves 2.
INSTANTIATE_TEST_SUITE_P(Answers, GridDeleteTest,
                         ::testing::Values(DeleteCase{"Cancel", 3}, DeleteCase{"OK", 2}),
                         [](const auto& row) { return std::string(row.param.answer); });

TEST_F(GridTest, ReadOnlyGridChangesNothing) {
    // With the grid read-only, typing, Insert, Down past the end, Ctrl+Delete and pasting each
    // change nothing and raise no box.
    grid->setReadOnly(true);
    ModalAnswerer answerer(QStringLiteral("OK"));
    selectCell(2, Name);
    typeText(QStringLiteral("Ж"));
    pressKey(Qt::Key_Insert);
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("Зуев"));
    pressKey(Qt::Key_V, Qt::ControlModifier);
    // The wait lets any queued box or edit appear before the checks.
    QTest::qWait(30);
    EXPECT_TRUE(answerer.boxes().empty());
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(name(2), QStringLiteral("Волков В.В."));

    // Clearing the flag lets typing start an edit again.
    grid->setReadOnly(false);
    typeText(QStringLiteral("Ж"));
    EXPECT_EQ(ds().state(), State::Edit);
}

TEST_F(GridTest, CtrlDeleteOnAnEmptyListAsksNothing) {
    // The new query matches no row, while the table keeps its three.
    fx->requery(QStringLiteral("SELECT * FROM TSPR WHERE PID < 0"));
    ModalAnswerer answerer(QStringLiteral("OK"));
    grid->setFocus();
    // On an empty list there is no row to delete, so no confirmation appears.
    pressKey(Qt::Key_Delete, Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_TRUE(answerer.boxes().empty());
    EXPECT_EQ(fx->count(), 3);
}

TEST_F(GridTest, FindDialogMovesToTheNextMatchingRow) {
    selectCell(0, Name);
    // Ctrl+F opens the find dialog, since build sets DialogFind.
    pressKey(Qt::Key_F, Qt::ControlModifier);
    DbGridFindDialog* dialog = grid->findDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Поиск"));
    // The dialog's controls are looked up by object name.
    auto* match = dialog->findChild<QComboBox*>(QStringLiteral("findMatch"));
    auto* direction = dialog->findChild<QComboBox*>(QStringLiteral("findDirection"));
    EXPECT_EQ(match->itemText(0), QStringLiteral("С любой части поля"));
    EXPECT_EQ(match->itemText(1), QStringLiteral("Поля целиком"));
    EXPECT_EQ(match->itemText(2), QStringLiteral("С начала поля"));
    EXPECT_EQ(direction->itemText(0), QStringLiteral("Вверх"));
    EXPECT_EQ(direction->itemText(2), QStringLiteral("Все"));
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("findCaseSensitive")));
    EXPECT_EQ(dialog->findChild<QCheckBox*>(QStringLiteral("findFormatted"))->text(),
              QStringLiteral("С у&четом формата"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("findClose"))->text(),
              QStringLiteral("Закрыть"));

    // Column "Улица", text "лес" in any part, case ignored: Борисов (row 1), then Волков (row 2).
    dialog->findChild<QComboBox*>(QStringLiteral("findColumn"))->setCurrentIndex(Street);
    dialog->textBox()->setEditText(QStringLiteral("лес"));
    // Each Find Next goes to the next row whose street contains the text: rows 1 and 2 match, row
    // 0 does not.
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
    EXPECT_EQ(ds().currentRow(), 1);
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
    EXPECT_EQ(ds().currentRow(), 2);
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton); // "Все" goes round to the top
    EXPECT_EQ(ds().currentRow(), 1);

    dialog->findChild<QComboBox*>(QStringLiteral("findMatch"))->setCurrentIndex(1); // whole field
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
    EXPECT_EQ(ds().currentRow(), 1); // "лес" is not a whole street name: nothing moves
}

TEST_F(GridTest, PlusButtonOfAColumnWithoutFieldRunsItsHandler) {
    int clicks = 0;
    // This handler only counts clicks.
    QObject::connect(photo, &DbGridColumn::buttonClicked, [&] { ++clicks; });
    const QModelIndex cell = grid->model()->index(2, Photo);
    // The column has no field, so its cells show nothing and cannot be edited.
    EXPECT_EQ(cell.data().toString(), QString());
    EXPECT_FALSE(cell.flags() & Qt::ItemIsEditable);
    // editButtonRect gives the button's rectangle inside a cell, here one in row 2.
    const QPoint onButton = DbGrid::editButtonRect(grid->visualRect(cell)).center();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onButton); // drawn in every row
    EXPECT_EQ(clicks, 1);
    // A hidden button takes no clicks.
    photo->setButtonVisible(false);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicks, 1);

    photo->setButtonVisible(true);
    grid->setAlwaysShowEditButtons(false); // only in the current cell: the first click moves there
    const QPoint firstRow = DbGrid::editButtonRect(grid->visualRect(grid->model()->index(0, Photo))).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, firstRow);
    EXPECT_EQ(clicks, 1);
    // The second click is in the current cell and reaches the button.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, firstRow);
    EXPECT_EQ(clicks, 2);
}

TEST_F(GridTest, RowsHaveTheFontHeightAndColumnsFitInProportion) {
    QFont data(QStringLiteral("Tahoma"));
    data.setPointSize(8);
    data.setBold(true);
    grid->setFont(data);
    const QFontMetrics fm(data);
    // Row height is the font height plus any positive leading plus 4 pixels, the same for every
    // row.
    EXPECT_EQ(grid->rowHeight(0), fm.height() + std::max(0, fm.leading()) + 4);
    EXPECT_EQ(grid->rowHeight(2), grid->rowHeight(0));

    grid->setAutoFitColumns(true);
    // At both widths the four columns must fill the viewport exactly and need no horizontal scroll
    // bar. They must also keep the design ratio 134 to 54, about 2.48, to within 0.1.
    for (int width : {500, 800}) {
        window->resize(width, 300);
        QApplication::processEvents();
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += grid->columnWidth(c);
        EXPECT_EQ(sum, grid->viewport()->width());
        EXPECT_NEAR(double(grid->columnWidth(Name)) / grid->columnWidth(Phone), 134.0 / 54.0, 0.1);
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    }
    // A hidden column leaves the other three to fill the width.
    photo->setVisible(false);
    EXPECT_EQ(grid->columnWidth(Phone) + grid->columnWidth(Name) + grid->columnWidth(Street),
              grid->viewport()->width());
}

TEST_F(GridTest, TabWrapsToTheNextAndPreviousRow) {
    selectCell(0, Street);
    // Tab from street goes to photo in the same row; from photo, the last column, it wraps to the
    // phone of the next row and moves the dataset.
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, Photo));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, Phone));
    EXPECT_EQ(ds().currentRow(), 1);
    // Shift+Tab from the first column wraps back to the last column of the row above.
    pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, Photo));
}

TEST_F(GridTest, CopyAndPasteGoThroughTheClipboard) {
    selectCell(1, Name);
    // Ctrl+Insert copies the current cell's text.
    pressKey(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Борисов Б.Б."));
    selectCell(2, Street);
    QApplication::clipboard()->setText(QStringLiteral("Садовая"));
    // Ctrl+V pastes into the current cell and starts an edit; Up posts it.
    pressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ds().state(), State::Edit);
    pressKey(Qt::Key_Up);
    // The condition is encoded like the stored text before it goes into the SQL.
    EXPECT_EQ(fx->count("ULICA = '" + cp1251("Садовая") + "'"), 1);
}

TEST_F(GridTest, ModelStaysConsistentThroughEditsAndRequeries) {
    {
        // Any inconsistency the tester finds during the whole sequence becomes a warning.
        QAbstractItemModelTester tester(grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        selectCell(1, Name);
        pressKey(Qt::Key_Insert);
        typeText(QStringLiteral("Гусев"));
        pressKey(Qt::Key_Down); // insert posted
        ds().moveTo(0);
        // Deletes row 0 through the dataset, not the grid.
        ds().remove();
        selectCell(ds().rowCount() - 1, Name);
        pressKey(Qt::Key_Down); // append, then dropped
        pressKey(Qt::Key_Up);
        // After the insert and the delete, the two remaining sample rows are on this street and
        // the new row has none, so 2 rows.
        fx->requery(QStringLiteral("SELECT * FROM TSPR WHERE ULICA = '") + QStringLiteral("Лесная") +
                    QStringLiteral("' ORDER BY FIO"));
        EXPECT_EQ(grid->model()->rowCount(), 2);
        fx->requery(QString::fromLatin1(DirectoryFixture::selectAll()));
        // A move made with controls disabled must still reach the grid once they are enabled
        // again.
        ds().disableControls();
        ds().moveTo(2);
        ds().enableControls();
        EXPECT_EQ(grid->currentIndex().row(), 2);
        // Unbinding the source empties the model; binding it again brings back the 3 rows.
        fx->source.setDataSet(nullptr);
        EXPECT_EQ(grid->model()->rowCount(), 0);
        fx->source.setDataSet(&fx->dataSet);
        EXPECT_EQ(grid->model()->rowCount(), 3);
    }
    // The tester reports its findings as warnings, which fail the test.
}

TEST_F(GridTest, AFailedStoreShowsTheErrorAndKeepsTheRow) {
    // The PID column comes after the four others, so its index is the count before adding it: 4.
    const int pidColumn = grid->gridColumnCount();
    grid->addColumn(QStringLiteral("PID"), QStringLiteral("PID"), 30);
    selectCell(1, Name);
    pressKey(Qt::Key_Insert);
    // Current only: the dataset row stays the new row at index 1.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, pidColumn), QItemSelectionModel::Current);
    typeText(QStringLiteral("3")); // a key that exists already

    ModalAnswerer answerer(QStringLiteral("OK"));
    // The post fails on the duplicate key and raises one critical box whose text begins with the
    // dataset's name.
    pressKey(Qt::Key_Down);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.boxes()[0].text.startsWith(QStringLiteral("pFIBDataSet1")))
        << answerer.boxes()[0].text.toStdString();
    // The failed row is kept in Insert at the same place in both the dataset and the grid.
    EXPECT_EQ(ds().state(), State::Insert);
    EXPECT_EQ(ds().currentRow(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // Offscreen, nothing gives the window back its activation when the box closes; a window manager would.
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // Escape then drops it, and the database still has its three rows.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(fx->count(), 3);
}

TEST_F(GridTest, AnEditOfARowAnotherUserDeletedIsReportedAndKeptInEdit) {
    selectCell(1, Name); // Борисов, PID 1
    typeText(QStringLiteral("Зайцев"));
    // The row is deleted in the database behind the dataset's back.
    fx->db.execute("DELETE FROM TSPR WHERE PID = 1");
    ModalAnswerer answerer(QStringLiteral("OK"));
    // The update finds no row and reports it; the row stays in edit and the grid still shows the
    // typed name.
    pressKey(Qt::Key_Down);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(
        answerer.boxes()[0].text.startsWith(QStringLiteral("pFIBDataSet1.UpdateQuery:\nUpdate failed: ")))
        << answerer.boxes()[0].text.toStdString();
    EXPECT_EQ(ds().state(), State::Edit);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->model()->index(1, Name).data().toString(), QStringLiteral("Зайцев"));

    QApplication::setActiveWindow(window.get());
    grid->setFocus();
    // Escape restores the buffered name.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(ds().state(), State::Browse);
    EXPECT_EQ(name(1), QStringLiteral("Борисов Б.Б."));

    pressKey(Qt::Key_Delete, Qt::ControlModifier); // asks, then finds nothing to delete
    // Box 2 is the confirmation and box 3 the failure; the grid keeps 3 rows while the database
    // has 2.
    ASSERT_EQ(answerer.boxes().size(), 3u);
    EXPECT_TRUE(
        answerer.boxes()[2].text.startsWith(QStringLiteral("pFIBDataSet1.DeleteQuery:\nDelete failed: ")))
        << answerer.boxes()[2].text.toStdString();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(fx->count(), 2);
}

TEST_F(GridTest, AValueItsFieldCannotHoldIsReportedOnceAndNeverOverwritten) {
    // The name column was widened past the 25 characters the dataset's field takes.
    fx->db.execute("ALTER TABLE TSPR ALTER COLUMN FIO TYPE VARCHAR(40)");
    // A NULL name can be read, unlike the others.
    fx->db.execute("UPDATE TSPR SET FIO = NULL WHERE PID = 3");
    ModalAnswerer answerer(QStringLiteral("OK"));
    fx->requery(QStringLiteral("SELECT * FROM TSPR ORDER BY PID")); // Борисов, Андреев, NULL
    // Several repaints show the error box comes once, not once per paint.
    for (int i = 0; i < 5; ++i) {
        grid->viewport()->repaint();
        QTest::qWait(20);
    }
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("Field Size too small. Field pFIBDataSet1.FIO"));
    QApplication::setActiveWindow(window.get()); // offscreen, nothing gives the activation back

    // The unreadable names take no typing, pasting or clearing; a NULL name and the other cells do.
    EXPECT_FALSE(grid->model()->index(1, Name).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->model()->index(2, Name).flags() & Qt::ItemIsEditable);
    selectCell(1, Name);
    typeText(QStringLiteral("Х"));
    QApplication::clipboard()->setText(QStringLiteral("Зуев"));
    pressKey(Qt::Key_V, Qt::ControlModifier);
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(0, Name), grid->model()->index(1, Name)),
        QItemSelectionModel::Select);
    pressKey(Qt::Key_Delete, Qt::ControlModifier); // clears the selected cells it may clear
    // None of the blocked actions started an edit.
    EXPECT_EQ(ds().state(), State::Browse);
    // Other cells of the same row can still be edited and posted.
    selectCell(1, Street);
    typeText(QStringLiteral("Садовая"));
    EXPECT_EQ(ds().state(), State::Edit);
    pressKey(Qt::Key_Down);
    // The post leaves the stored name untouched.
    EXPECT_EQ(fx->storedName(2), QStringLiteral("Андреев А.А."));
    EXPECT_EQ(fx->count("ULICA = '" + cp1251("Садовая") + "'"), 1);
    // Further repaints after the post add no box.
    for (int i = 0; i < 3; ++i) {
        grid->viewport()->repaint();
        QTest::qWait(20);
    }
    EXPECT_EQ(answerer.boxes().size(), 1u);
}

namespace {

// The ways a new row in the middle of the list ends: dropped when unchanged (or cancelled),
// posted when typed into and moved off.
enum class Way {
    Esc,
    NavCancel,
    NavDelete,
    NavPrior,
    NavNext,
    NavFirst,
    NavLast,
    NavRefresh,
    NavInsert,
    UpKey,
    DownKey,
    ClickRow,
    InsertKey,
    // Focus goes to the line edit and straight back to the grid.
    FocusOut
};

struct NewRowCase {
    const char* title;
    Way way;
    bool typed;
    State stateAfter;
    long long storedAtEnd; // rows in the database once Last has settled whatever was left
};

// gtest prints a case by its title in failure messages.
void PrintTo(const NewRowCase& c, std::ostream* os) {
    *os << c.title;
}

class GridNewRowWays : public GridTest, public ::testing::WithParamInterface<NewRowCase> {
protected:
    // Performs one way of ending the current new row, through a key, a navigator button, a row
    // click or a round trip of focus.
    void endNewRow(Way way) {
        switch (way) {
        case Way::Esc:
            pressKey(Qt::Key_Escape);
            break;
        case Way::NavCancel:
            click(DbNavigator::Cancel);
            break;
        case Way::NavDelete:
            click(DbNavigator::Delete);
            break;
        case Way::NavPrior:
            click(DbNavigator::Prior);
            break;
        case Way::NavNext:
            click(DbNavigator::Next);
            break;
        case Way::NavFirst:
            click(DbNavigator::First);
            break;
        case Way::NavLast:
            click(DbNavigator::Last);
            break;
        case Way::NavRefresh:
            click(DbNavigator::Refresh);
            break;
        case Way::NavInsert:
            click(DbNavigator::Insert);
            break;
        case Way::UpKey:
            pressKey(Qt::Key_Up);
            break;
        case Way::DownKey:
            pressKey(Qt::Key_Down);
            break;
        case Way::ClickRow:
            clickRow(0);
            break;
        case Way::InsertKey:
            pressKey(Qt::Key_Insert);
            break;
        case Way::FocusOut:
            other->setFocus();
            grid->setFocus();
            break;
        }
    }
};

} // namespace

// A new row at index 1 is ended one way. Last and an append at the end then show the list's end
// still holds.
TEST_P(GridNewRowWays, DataSetModelAndRowHeadersAgree) {
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    selectCell(1, Name);
    pressKey(Qt::Key_Insert);
    ASSERT_EQ(ds().state(), State::Insert);
    expectRowsAgree("inserted");
    // With typed set, a name reaches the field before the row ends, so the ways that move off post
    // it.
    if (GetParam().typed) {
        typeText(QStringLiteral("Гусев"));
        pressKey(Qt::Key_Tab); // the name reaches the field; an empty editor opens in the next cell
        ASSERT_TRUE(ds().isModified());
    }
    endNewRow(GetParam().way);
    EXPECT_EQ(ds().state(), GetParam().stateAfter);
    expectRowsAgree("ended");

    // The end of the list is the real end: Last reaches Волков, Down there appends one new row.
    click(DbNavigator::Last);
    expectRowsAgree("last");
    EXPECT_EQ(ds().state(), State::Browse);
    // After Last the current row is the last row in both dataset and grid.
    EXPECT_EQ(ds().currentRow(), ds().rowCount() - 1);
    EXPECT_EQ(name(ds().currentRow()), QStringLiteral("Волков В.В."));
    EXPECT_EQ(fx->count(), GetParam().storedAtEnd);
    const int rows = ds().rowCount();
    grid->setFocus();
    // Down on the last row appends exactly one new row, and Escape drops it again.
    pressKey(Qt::Key_Down);
    EXPECT_EQ(ds().state(), State::Insert);
    EXPECT_EQ(ds().rowCount(), rows + 1);
    expectRowsAgree("appended");
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(ds().rowCount(), rows);
    expectRowsAgree("append dropped");
}

// Untyped rows never reach the database: 3 stored at the end in every untyped row. Typed rows
// ended by Esc, Cancel or Delete are dropped; the other ways post them, giving 4. Both Insert ways
// leave a fresh new row in Insert. typed_focus_out stays in Insert until Last posts it.
INSTANTIATE_TEST_SUITE_P(
    Table, GridNewRowWays,
    ::testing::Values(NewRowCase{"esc", Way::Esc, false, State::Browse, 3},
                      NewRowCase{"nav_cancel", Way::NavCancel, false, State::Browse, 3},
                      NewRowCase{"nav_delete", Way::NavDelete, false, State::Browse, 3},
                      NewRowCase{"nav_prior", Way::NavPrior, false, State::Browse, 3},
                      NewRowCase{"nav_next", Way::NavNext, false, State::Browse, 3},
                      NewRowCase{"nav_first", Way::NavFirst, false, State::Browse, 3},
                      NewRowCase{"nav_last", Way::NavLast, false, State::Browse, 3},
                      NewRowCase{"nav_refresh", Way::NavRefresh, false, State::Browse, 3},
                      NewRowCase{"nav_insert", Way::NavInsert, false, State::Insert, 3},
                      NewRowCase{"up", Way::UpKey, false, State::Browse, 3},
                      NewRowCase{"down", Way::DownKey, false, State::Browse, 3},
                      NewRowCase{"click", Way::ClickRow, false, State::Browse, 3},
                      NewRowCase{"insert", Way::InsertKey, false, State::Insert, 3},
                      NewRowCase{"focus_out", Way::FocusOut, false, State::Browse, 3},
                      NewRowCase{"typed_esc", Way::Esc, true, State::Browse, 3},
                      NewRowCase{"typed_nav_cancel", Way::NavCancel, true, State::Browse, 3},
                      NewRowCase{"typed_nav_delete", Way::NavDelete, true, State::Browse, 3},
                      NewRowCase{"typed_nav_prior", Way::NavPrior, true, State::Browse, 4},
                      NewRowCase{"typed_nav_next", Way::NavNext, true, State::Browse, 4},
                      NewRowCase{"typed_nav_refresh", Way::NavRefresh, true, State::Browse, 4},
                      NewRowCase{"typed_up", Way::UpKey, true, State::Browse, 4},
                      NewRowCase{"typed_down", Way::DownKey, true, State::Browse, 4},
                      NewRowCase{"typed_click", Way::ClickRow, true, State::Browse, 4},
                      NewRowCase{"typed_insert", Way::InsertKey, true, State::Insert, 4},
                      NewRowCase{"typed_focus_out", Way::FocusOut, true, State::Insert, 4}),
    [](const auto& row) { return std::string(row.param.title); });

namespace {

// The grid's keys at the ends of the list, as a user presses them.
enum class List { Sample, Long, Empty }; // the three sample rows; 1000 rows, 64 of them fetched; no rows

// One user action: a key with modifiers, or a text typed in its place.
struct KeyStep {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* text = nullptr; // typed instead of the key when set
};

// Start cell, steps, and the expected end cell, state, row count and stored rows.
struct KeyCase {
    const char* title;
    List list;
    int row, column; // where the grid starts (nothing selected in an empty list)
    std::vector<KeyStep> steps;
    int endRow, endColumn;
    State state;
    int rows;             // the grid's rows at the end (-1: as many as were fetched)
    long long stored;     // rows in the database
    const char* storedAs; // a condition one stored row meets, if any
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.title;
}

class GridKeys : public GridTest, public ::testing::WithParamInterface<KeyCase> {};

// A plain Tab step, used often in the table.
const KeyStep tab{Qt::Key_Tab};

} // namespace

// Ctrl+End on the long list fetches all 1000 and lands on row 999; Down at row 63, the last
// fetched, fetches more and reaches 64. From the last sample cell the first Tab appends row 3, and
// three more reach photo. A fifth Tab stays put, as the new row is unchanged. Typing 12 there
// makes the last Tab post it (4 stored) and append row 4.
TEST_P(GridKeys, MoveAppendAndSettle) {
    const KeyCase& c = GetParam();
    if (c.list == List::Long) {
        // 1000 rows fetched on demand; fewer than 400 are loaded at the start.
        build(DirectoryFixture::numberedRows(1000), DirectoryFixture::Fetch::OnDemand);
        ASSERT_LT(ds().rowCount(), 400);
    } else if (c.list == List::Empty) {
        // The empty list: a query with no rows, then focus back on the grid.
        fx->requery(QStringLiteral("SELECT * FROM TSPR WHERE PID < 0"));
        grid->setFocus();
    }
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // A negative start row leaves nothing selected.
    if (c.row >= 0)
        selectCell(c.row, c.column);
    for (const KeyStep& step : c.steps) {
        if (step.text)
            typeText(QString::fromUtf8(step.text));
        else
            pressKey(step.key, step.modifiers);
    }
    EXPECT_EQ(ds().currentRow(), c.endRow);
    EXPECT_EQ(grid->currentIndex().row(), c.endRow);
    EXPECT_EQ(grid->currentIndex().column(), c.endColumn);
    EXPECT_EQ(ds().state(), c.state);
    EXPECT_EQ(grid->model()->rowCount(), ds().rowCount());
    // -1 skips the count, for lists whose fetched rows depend on how far the keys went.
    if (c.rows >= 0) {
        EXPECT_EQ(ds().rowCount(), c.rows);
    }
    EXPECT_EQ(fx->count(), c.stored);
    if (c.storedAs) {
        // Exactly one stored row must meet the condition, encoded like the stored text.
        EXPECT_EQ(fx->count(cp1251(c.storedAs)), 1) << c.storedAs;
    }
}

// One case a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, GridKeys, ::testing::Values(
    KeyCase{"ctrl_end_fetches_the_rest_and_keeps_the_column", List::Long, 0, Street,
            {{Qt::Key_End, Qt::ControlModifier}}, 999, Street, State::Browse, 1000, 1000, "FIO = 'Абонент 1000'"},
    KeyCase{"ctrl_home_keeps_the_column", List::Long, 10, Name,
            {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier}}, 0, Name, State::Browse,
            1000, 1000, nullptr},
    KeyCase{"down_at_the_last_fetched_row_goes_on", List::Long, 63, Name, {{Qt::Key_Down}}, 64, Name,
            State::Browse, -1, 1000, nullptr},
    KeyCase{"tab_at_the_last_fetched_cell_goes_on", List::Long, 63, Photo, {tab}, 64, Phone, State::Browse, -1,
            1000, nullptr},
    KeyCase{"tab_at_the_last_cell_appends", List::Sample, 2, Photo, {tab}, 3, Phone, State::Insert, 4, 3, nullptr},
    KeyCase{"tab_through_an_unchanged_new_row_stays_at_its_end", List::Sample, 2, Photo, {tab, tab, tab, tab, tab},
            3, Photo, State::Insert, 4, 3, nullptr},
    KeyCase{"tab_past_a_typed_new_row_posts_it_and_appends", List::Sample, 2, Photo,
            {tab, {Qt::Key_unknown, {}, "12"}, tab, tab, tab, tab}, 4, Phone, State::Insert, 5, 4,
            "N_TELEFONA = '12'"},
    KeyCase{"up_on_the_first_line_posts_a_changed_new_row", List::Sample, 0, Name,
            {{Qt::Key_Insert}, {Qt::Key_unknown, {}, "Аарон"}, {Qt::Key_Up}}, 0, Name, State::Browse, 4, 4,
            "FIO = 'Аарон'"},
    KeyCase{"up_on_the_first_line_drops_an_unchanged_new_row", List::Sample, 0, Name,
            {{Qt::Key_Insert}, {Qt::Key_Up}}, 0, Name, State::Browse, 3, 3, nullptr},
    KeyCase{"up_on_the_first_line_posts_an_edit", List::Sample, 0, Street,
            {{Qt::Key_unknown, {}, "Садовая"}, {Qt::Key_Up}}, 0, Street, State::Browse, 3, 3, "ULICA = 'Садовая'"},
    KeyCase{"typing_into_an_empty_list_starts_a_row", List::Empty, -1, -1, {{Qt::Key_unknown, {}, "12"}}, 0,
            Phone, State::Insert, 1, 3, nullptr},
    KeyCase{"a_row_typed_into_an_empty_list_is_posted_by_up", List::Empty, -1, -1,
            {{Qt::Key_unknown, {}, "12"}, {Qt::Key_Up}}, 0, Phone, State::Browse, 1, 4, "N_TELEFONA = '12'"}),
    [](const auto& row) { return std::string(row.param.title); });
// clang-format on
// clang-format on

namespace {

// Three ways to reach the bottom of a partly fetched list.
enum class Bottom { NavigatorLast, DragTheSlider, ScrollBarBottom };

class GridBottom : public GridTest, public ::testing::WithParamInterface<Bottom> {};

} // namespace

TEST_P(GridBottom, ReachesTheRealLastRow) {
    build(DirectoryFixture::numberedRows(1000), DirectoryFixture::Fetch::OnDemand);
    ASSERT_LT(ds().rowCount(), 400);
    QScrollBar* bar = grid->verticalScrollBar();
    switch (GetParam()) {
    case Bottom::NavigatorLast:
        click(DbNavigator::Last);
        EXPECT_EQ(ds().currentRow(), 999);
        EXPECT_EQ(grid->currentIndex().row(), 999);
        break;
    case Bottom::DragTheSlider:
        // While the slider is held, fetching more rows lengthens the range; the value must follow
        // to the new maximum.
        bar->setSliderDown(true);
        bar->setSliderPosition(bar->maximum());
        EXPECT_EQ(bar->value(), bar->maximum()); // the bar stays at the bottom of the longer range
        bar->setSliderDown(false);
        break;
    case Bottom::ScrollBarBottom:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    }
    // Lets deferred fetching and scrolling finish.
    QApplication::processEvents();
    EXPECT_EQ(ds().rowCount(), 1000);
    EXPECT_EQ(grid->model()->rowCount(), 1000);
    // Each way ends with all 1000 rows, the bar at its maximum and the last row wholly in view.
    EXPECT_EQ(bar->value(), bar->maximum());
    const QRect last = grid->visualRect(grid->model()->index(999, Name));
    EXPECT_TRUE(grid->viewport()->rect().contains(last)) << last.y() << " in " << grid->viewport()->height();
    EXPECT_EQ(grid->model()->index(999, Name).data().toString(), QStringLiteral("Абонент 1000"));
}

// Gives the three ways readable instance names; the final return is reached only for a value
// outside the enum.
std::string bottomName(const ::testing::TestParamInfo<Bottom>& info) {
    switch (info.param) {
    case Bottom::NavigatorLast:
        return "navigator_last";
    case Bottom::DragTheSlider:
        return "drag_the_slider";
    case Bottom::ScrollBarBottom:
        return "scroll_bar_bottom";
    }
    return {};
}

INSTANTIATE_TEST_SUITE_P(Ways, GridBottom,
                         ::testing::Values(Bottom::NavigatorLast, Bottom::DragTheSlider,
                                           Bottom::ScrollBarBottom),
                         bottomName);
