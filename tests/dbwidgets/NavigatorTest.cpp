/*
 * Tests a DbNavigator button bar bound, together with a DbGrid, to one DirectoryFixture data
 * source. Each test builds a window holding both widgets, shows and activates it, then changes the
 * data set or clicks buttons. It then checks which buttons are enabled, where the cursor lands and
 * what the database stores. A parameterised table pairs a setup step with the exact set of buttons
 * expected to be enabled. TearDown fails any test during which Qt warnings were captured.
 */
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbNavigator.h"
#include "tests/dbwidgets/DirectoryFixture.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtWarnings.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Nav = DbNavigator;
using State = DbDataSet::State;

namespace {

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh fixture for each test, so rows deleted or edited by one test never reach the
        // next.
        fx = std::make_unique<DirectoryFixture>(DirectoryFixture::sampleRows());
        window = std::make_unique<QWidget>();
        // The layout, navigator and grid are all parented to the window, so resetting the window's
        // unique_ptr deletes them; the raw pointers below are never freed by hand.
        auto* layout = new QVBoxLayout(window.get());
        navigator = new DbNavigator(window.get());
        grid = new DbGrid(window.get());
        layout->addWidget(navigator);
        layout->addWidget(grid);
        grid->addColumn(QStringLiteral("FIO"), QStringLiteral("Ф.И.О."), 134);
        // Both widgets share one source, so a cursor move made through either one shows up in the
        // other.
        grid->setDataSource(&fx->source);
        navigator->setDataSource(&fx->source);
        window->show();
        // Mouse clicks and typed keys only reach an active window; an ASSERT failing here stops
        // the test before its body runs.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The warning catcher lives for the whole test, so a warning raised anywhere in it fails the
    // test, and its text is printed.
    void TearDown() override { EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.text().toStdString(); }

    // Builds the enabled set by testing each bit from 1<<0 to 1<<(buttonCount-1), which relies on
    // every Button value being a single bit in that range; for example i = 2 probes the button
    // whose value is 4.
    Nav::Buttons enabledButtons() const {
        Nav::Buttons on;
        for (int i = 0; i < Nav::buttonCount; ++i) {
            const auto b = static_cast<Nav::Button>(1 << i);
            if (navigator->button(b)->isEnabled())
                on |= b;
        }
        return on;
    }
    // A real mouse click, so the button's whole click path runs, not just the slot behind it.
    void click(Nav::Button b) { QTest::mouseClick(navigator->button(b), Qt::LeftButton); }

    QtWarnings warnings;
    // Members are destroyed in reverse order, so the window and its widgets go before fx, and the
    // widgets never outlive the source they are bound to.
    std::unique_ptr<DirectoryFixture> fx;
    std::unique_ptr<QWidget> window;
    DbNavigator* navigator = nullptr;
    DbGrid* grid = nullptr;
};

struct StateCase {
    const char* name;
    std::function<void(DirectoryFixture&, DbNavigator&)> setUp;
    // Compared for equality, so an extra enabled button fails a case just as a missing one does.
    Nav::Buttons enabled;
};

class NavigatorStates : public NavigatorTest, public ::testing::WithParamInterface<StateCase> {};

// The editing buttons a writable list with rows enables while browsing; Post and Cancel are left
// out because there is nothing to settle.
const Nav::Buttons modify = Nav::Insert | Nav::Delete | Nav::Edit | Nav::Refresh;

} // namespace

// The setup step runs after SetUp has bound everything, so the navigator must follow a change made
// straight on the data set.
TEST_P(NavigatorStates, EnabledButtonsFollowTheDataSet) {
    GetParam().setUp(*fx, *navigator);
    EXPECT_EQ(enabledButtons(), GetParam().enabled);
}

// The fixture starts on row 0, so First and Prior are off there; while editing, Edit is replaced
// by Post and Cancel. Inserting on row 1 enables everything but Edit, read-only keeps only
// navigation and Refresh, and a closed or unbound set enables nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigatorStates,
    ::testing::Values(
        StateCase{"FirstRow", [](DirectoryFixture&, DbNavigator&) {}, Nav::Next | Nav::Last | modify},
        StateCase{"MiddleRow", [](DirectoryFixture& f, DbNavigator&) { f.dataSet.moveTo(1); },
                  Nav::First | Nav::Prior | Nav::Next | Nav::Last | modify},
        StateCase{"LastRow", [](DirectoryFixture& f, DbNavigator&) { f.dataSet.last(); },
                  Nav::First | Nav::Prior | modify},
        StateCase{"Editing", [](DirectoryFixture& f, DbNavigator&) { f.dataSet.edit(); },
                  Nav::Next | Nav::Last | Nav::Insert | Nav::Delete | Nav::Post | Nav::Cancel | Nav::Refresh},
        StateCase{"Inserting",
                  [](DirectoryFixture& f, DbNavigator&) { f.dataSet.moveTo(1), f.dataSet.insert(); },
                  Nav::First | Nav::Prior | Nav::Next | Nav::Last | Nav::Insert | Nav::Delete | Nav::Post |
                      Nav::Cancel | Nav::Refresh},
        StateCase{"EmptyList",
                  [](DirectoryFixture& f, DbNavigator&) {
                      // Requeries with a condition whose expected result, Insert alone, is what
                      // the navigator shows for a list with no rows.
                      f.requery(QStringLiteral("SELECT * FROM TSPR WHERE PID < 0"));
                  },
                  Nav::Insert},
        StateCase{"ReadOnly",
                  [](DirectoryFixture& f, DbNavigator& n) { f.dataSet.moveTo(1), n.setReadOnly(true); },
                  Nav::First | Nav::Prior | Nav::Next | Nav::Last | Nav::Refresh},
        StateCase{"Closed", [](DirectoryFixture& f, DbNavigator&) { f.dataSet.close(); }, Nav::Buttons()},
        StateCase{"Unbound", [](DirectoryFixture& f, DbNavigator&) { f.source.setDataSet(nullptr); },
                  Nav::Buttons()}),
    [](const auto& row) { return std::string(row.param.name); });

// Last landing on row 2 and the count dropping to 2 after one delete show the sample holds three
// rows. The answerer would click OK on any message box; an empty box list proves Delete asked
// nothing, and the 30 ms wait gives a queued dialog time to appear.
TEST_F(NavigatorTest, ButtonsMoveAndDeleteWithoutAQuestion) {
    click(Nav::Next);
    EXPECT_EQ(fx->dataSet.currentRow(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    click(Nav::Last);
    EXPECT_EQ(fx->dataSet.currentRow(), 2);
    click(Nav::First);
    EXPECT_EQ(fx->dataSet.currentRow(), 0);

    ModalAnswerer answerer(QStringLiteral("OK"));
    click(Nav::Delete);
    QTest::qWait(30);
    EXPECT_TRUE(answerer.boxes().empty());
    EXPECT_EQ(fx->count(), 2);
}

// Typing on row 1 starts an edit through the grid; Post being enabled proves the data set left
// Browse before the click.
TEST_F(NavigatorTest, PostStoresWhatIsTypedInTheGrid) {
    grid->setFocus();
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    typeText(QStringLiteral("Белов"));
    EXPECT_TRUE(navigator->button(Nav::Post)->isEnabled());
    click(Nav::Post);
    EXPECT_EQ(fx->dataSet.state(), State::Browse);
    EXPECT_EQ(fx->storedName(1), QStringLiteral("Белов"));
}

// Refresh during an edit first stores the typed value, then rereads it, so the trailing blanks
// come back trimmed.
TEST_F(NavigatorTest, RefreshWhileEditingSettlesFirstThenRereads) {
    const auto cell = [&](int row) { return grid->model()->index(row, 0).data().toString(); };
    grid->setFocus();
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    typeText(QStringLiteral("Белов  "));
    click(Nav::Refresh); // stored, then read back without the trailing blanks
    EXPECT_EQ(fx->dataSet.state(), State::Browse);
    EXPECT_EQ(fx->storedName(1), QStringLiteral("Белов"));
    EXPECT_EQ(cell(1), QStringLiteral("Белов"));

    // An edit with nothing changed is dropped, and the row shows what another user stored meanwhile.
    fx->dataSet.edit();
    // Changed behind the data set's back while the row is in edit mode with nothing typed; Refresh
    // must drop that edit rather than store the old value over the new one.
    fx->db.execute("UPDATE TSPR SET FIO = 'Popov' WHERE PID = 1");
    EXPECT_TRUE(navigator->button(Nav::Refresh)->isEnabled());
    click(Nav::Refresh);
    EXPECT_EQ(fx->dataSet.state(), State::Browse);
    EXPECT_EQ(cell(1), QStringLiteral("Popov"));
}

// The test makes the connection itself; the grid and navigator are not linked by their shared
// source alone.
TEST_F(NavigatorTest, GridReadOnlySwitchReachesTheNavigator) {
    QObject::connect(grid, &DbGrid::readOnlyChanged, navigator, &DbNavigator::setReadOnly);
    grid->setReadOnly(true);
    EXPECT_FALSE(navigator->button(Nav::Insert)->isEnabled());
    EXPECT_FALSE(navigator->button(Nav::Delete)->isEnabled());
    grid->setReadOnly(false);
    EXPECT_TRUE(navigator->button(Nav::Insert)->isEnabled());
}

// Seven visible buttons share 142 px: 142 / 7 is 20 with 2 left over, so two buttons are 21 wide
// and five are 20. The loop also checks that they sit edge to edge from x = 0.
TEST_F(NavigatorTest, VisibleButtonsShareTheWidthAndCarryHints) {
    navigator->setVisibleButtons(Nav::First | Nav::Prior | Nav::Next | Nav::Last | Nav::Insert | Nav::Delete |
                                 Nav::Refresh);
    // One hint per button in button order, hidden ones included; the trailing blank in the Delete
    // hint must reach its tooltip unchanged.
    navigator->setHints({QStringLiteral("В начало"), QStringLiteral("Предыдущая"),
                         QStringLiteral("Следующая"), QStringLiteral("В конец"), QStringLiteral("Вставить"),
                         QStringLiteral("Удалить "), QStringLiteral("Редактировать"),
                         QStringLiteral("Сохранить"), QStringLiteral("Отменить"),
                         QStringLiteral("Обновить")});
    navigator->setFixedSize(142, 19);
    // Lets the layout apply the fixed size before any geometry is read.
    QApplication::processEvents();
    EXPECT_FALSE(navigator->button(Nav::Edit)->isVisible());
    EXPECT_FALSE(navigator->button(Nav::Post)->isVisible());
    int x = 0;
    for (Nav::Button b :
         {Nav::First, Nav::Prior, Nav::Next, Nav::Last, Nav::Insert, Nav::Delete, Nav::Refresh}) {
        const QRect r = navigator->button(b)->geometry();
        EXPECT_EQ(r.x(), x);
        EXPECT_TRUE(r.width() == 20 || r.width() == 21);
        x += r.width();
    }
    EXPECT_EQ(x, 142);
    EXPECT_EQ(navigator->button(Nav::Delete)->toolTip(), QStringLiteral("Удалить "));
    EXPECT_TRUE(navigator->button(Nav::Next)->autoRaise());

    // With Insert hidden the six remaining buttons still fill the width, so the last right edge is
    // 142 - 1 = 141.
    navigator->setVisibleButtons(navigator->visibleButtons() & ~Nav::Insert);
    EXPECT_FALSE(navigator->button(Nav::Insert)->isVisible());
    EXPECT_EQ(navigator->button(Nav::Refresh)->geometry().right(), 141);
}
