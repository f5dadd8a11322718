// What a user types or pastes into a line edit or a grid cell is what the database stores: composed,
// without characters Windows-1251 cannot hold, without control characters.
#include "dataset/Cp1251.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/StorableTextInput.h"
#include "tests/dbwidgets/DirectoryFixture.h"
#include "tests/support/GuiHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using testsupport::cp1251;

namespace {

// Combining marks that Unicode composition can merge with a preceding letter.
const QString kBreve = QStringLiteral("\u0306");     // combining breve
const QString kDiaeresis = QStringLiteral("\u0308"); // combining diaeresis
// Four UTF-8 bytes decode to a character outside the Basic Multilingual Plane, which QString
// stores as a surrogate pair of two units.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// Every case is checked with canHold, and each held one must also survive an encode and decode
// unchanged; a lone high surrogate and the replacement character must be refused. On failure the
// code is printed in hex.
TEST(Cp1251Test, KnowsWhichCharactersTheCodePageHolds) {
    const struct {
        char16_t c;
        bool held;
    } cases[] = {{u'A', true},       {u'\t', true},     {u'я', true},       {u'Ё', true},
                 {u'ё', true},       {u'№', true},      {u'€', true},       {u'\u00A0', true},
                 {u'é', false},      {u'中', false},    {u'\u0306', false}, {u'\u0098', false},
                 {u'\uFFFD', false}, {u'\xD83D', false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1251::canHold(QChar(c.c)), c.held) << std::hex << static_cast<int>(c.c);
        if (c.held) {
            EXPECT_EQ(Cp1251::decode(Cp1251::encode(QString(QChar(c.c)))), QString(QChar(c.c)));
        }
    }
}

// Texts as a user puts them into a box: typed one key at a time, or pasted in one go.
enum class Input { Typed, Pasted };

struct BoxCase {
    const char* what;
    // Set before the input arrives; the cursor is placed at its end, so the input is appended.
    QString before; // the box's text, cursor at its end
    Input how;
    QString input;
    // Counts stored characters: a character dropped from the input, or a surrogate pair, does not
    // use up room.
    int maxLength;
    QString after;
};

class StorableBox : public ::testing::Test {
protected:
    // The filter is installed before any text arrives; the window must be active and the box
    // focused, or key events go nowhere.
    void SetUp() override {
        window.resize(300, 60);
        auto* layout = new QVBoxLayout(&window);
        box = new QLineEdit(&window);
        layout->addWidget(box);
        StorableTextInput::install(box);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // One key event per character, as a keyboard sends them; a surrogate pair is one key.
    void typeKeys(const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // For a high surrogate followed by another unit, both units go out as one event; for
            // example at an emoji i jumps past its low half. A high surrogate at the very end is
            // sent alone.
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
            i += n - 1;
        }
    }

    QWidget window;
    QLineEdit* box = nullptr;
};

// Foreign letters are dropped but the spaces around them stay, giving two blanks where é was. A
// breve on a full five-letter box still fits because it merges with и into й. A breve after a
// letter whose composed form the code page cannot hold is dropped. Pasting "3", an emoji and "456"
// after "12" keeps 12345.
TEST_F(StorableBox, KeepsWhatTheCodePageHoldsComposedAndCountsStoredCharacters) {
    const BoxCase cases[] = {
        {"foreign letters typed",
         {},
         Input::Typed,
         QString::fromUtf8("中文 ok é ё"),
         35,
         QString::fromUtf8(" ok  ё")},
        {"breve typed after и",
         {},
         Input::Typed,
         QString::fromUtf8("и") + kBreve,
         25,
         QString::fromUtf8("й")},
        {"diaeresis typed after е", QString::fromUtf8("Сем"), Input::Typed,
         QString::fromUtf8("е") + kDiaeresis + QString::fromUtf8("нов"), 25, QString::fromUtf8("Семёнов")},
        {"breve on a full box", QString::fromUtf8("Андри"), Input::Typed, kBreve, 5,
         QString::fromUtf8("Андрй")},
        {"breve that composes outside the code page", QStringLiteral("a"), Input::Typed, kBreve, 5,
         QStringLiteral("a")},
        {"emoji typed", QStringLiteral("12"), Input::Typed, kEmoji, 5, QStringLiteral("12")},
        {"control and format characters pasted",
         {},
         Input::Pasted,
         QString::fromUtf8("Петров\tП.\u00ADП.\r\n"),
         25,
         QString::fromUtf8("ПетровП.П.")},
        {"foreign letters pasted",
         {},
         Input::Pasted,
         QString::fromUtf8("中文 ok é ё"),
         35,
         QString::fromUtf8(" ok  ё")},
        {"decomposed й pasted",
         {},
         Input::Pasted,
         QString::fromUtf8("и") + kBreve + QString::fromUtf8("ванов"),
         25,
         QString::fromUtf8("йванов")},
        {"breve pasted after и", QString::fromUtf8("Андри"), Input::Pasted, kBreve + QStringLiteral("7"), 25,
         QString::fromUtf8("Андрй7")},
        {"emoji pasted does not take two places", QStringLiteral("12"), Input::Pasted,
         QStringLiteral("3") + kEmoji + QStringLiteral("456"), 5, QStringLiteral("12345")},
        {"nothing storable pasted", QStringLiteral("12"), Input::Pasted, QString::fromUtf8("中") + kEmoji, 5,
         QStringLiteral("12")},
        {"storable paste cut to the room left", QStringLiteral("12"), Input::Pasted, QStringLiteral("34567"),
         5, QStringLiteral("12345")},
    };
    // Each case resets the length limit and text; end(false) moves the cursor without selecting,
    // so typed or pasted text is appended rather than replacing the selection.
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        box->setMaxLength(c.maxLength);
        box->setText(c.before);
        box->end(false);
        if (c.how == Input::Typed) {
            typeKeys(c.input);
        } else {
            // Ctrl+V goes through the line edit's own paste shortcut, the same path a user takes.
            QApplication::clipboard()->setText(c.input);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(box->text(), c.after);
        // Beyond the expected text, the result must already be a fixed point of storable() and
        // must survive a round trip through the code page.
        EXPECT_EQ(box->text(), StorableTextInput::storable(box->text()));
        EXPECT_EQ(Cp1251::decode(Cp1251::encode(box->text())), box->text());
    }
}

// A paste that keeps nothing must leave both the text and the selection of "b" untouched. The
// breve typed after и is a separate undo step, so one undo gives back the bare и, not an empty
// box.
TEST_F(StorableBox, AFullyRefusedPasteLeavesTheSelectionAndUndoTakesBackAComposition) {
    box->setText(QStringLiteral("abc"));
    box->setSelection(1, 1);
    QApplication::clipboard()->setText(kEmoji);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("abc"));
    EXPECT_EQ(box->selectedText(), QStringLiteral("b"));

    box->clear();
    typeKeys(QString::fromUtf8("и") + kBreve);
    ASSERT_EQ(box->text(), QString::fromUtf8("й"));
    EXPECT_TRUE(box->isModified());
    box->undo();
    EXPECT_EQ(box->text(), QString::fromUtf8("и"));
}

TEST_F(StorableBox, TheContextMenusPasteFollowsTheSameRule) {
    box->clear();
    QApplication::clipboard()->setText(QString::fromUtf8("x中y"));
    // The menu is a popup: trigger its paste once it shows.
    bool triggered = false;
    // Fires once the menu's own event loop runs. The ASSERT only leaves this lambda, so the flag
    // is what proves the lambda reached the end.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Uses the line edit's translated caption and matches its start, since the action text can
        // carry more after it, such as a shortcut.
        const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(caption))
                action->trigger();
        }
        triggered = true;
        // Closing the menu ends its event loop, so sendEvent below can return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, box->rect().center(),
                            box->mapToGlobal(box->rect().center()));
    QApplication::sendEvent(box, &event);
    QTest::qWait(50);
    EXPECT_TRUE(triggered);
    EXPECT_EQ(box->text(), QStringLiteral("xy"));
}

// The grid's cell editors and its own paste store what they show.
class StorableGrid : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<DirectoryFixture>(DirectoryFixture::sampleRows());
        window.resize(600, 300);
        grid = new DbGrid(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(grid);
        grid->addColumn(QStringLiteral("N_TELEFONA"), QStringLiteral("№ д.тел."), 54);
        grid->addColumn(QStringLiteral("FIO"), QStringLiteral("Ф.И.О."), 134);
        // Enables the grid's own paste, which the Ctrl+V in the test relies on; column 0 is the
        // phone field and column 1 the name.
        grid->setOptions(grid->options() | DbGrid::EditActions);
        grid->setDataSource(&fx->source);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void selectCell(int row, int column) {
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, column),
                                                QItemSelectionModel::ClearAndSelect);
        grid->setFocus();
    }

    std::unique_ptr<DirectoryFixture> fx;
    QWidget window;
    DbGrid* grid = nullptr;
};

// The row is asserted unchanged before Down, because moving to another row is what posts the edit
// made on PID 2.
TEST_F(StorableGrid, TypedAndPastedCellTextIsStoredAsShown) {
    selectCell(0, 1); // Андреев, PID 2
    typeText(QString::fromUtf8("中文 ok é ё"));
    ASSERT_EQ(grid->currentIndex().row(), 0);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(fx->count("PID = 2 AND FIO = ' ok  " + cp1251("ё") + "'"), 1);

    // A character the code page cannot hold does not even start an edit.
    selectCell(1, 1);
    typeText(QString::fromUtf8("中"));
    EXPECT_EQ(fx->dataSet.state(), DbDataSet::State::Browse);

    // The grid's own paste over a cell: storable, and no longer than the field.
    selectCell(1, 0); // Борисов, PID 1
    // The tab splits the clipboard between the two columns. "12中3456" loses 中 and is cut to 12345
    // for the phone field, and the emoji is dropped before Зуев; Up then posts the row.
    QApplication::clipboard()->setText(QString::fromUtf8("12中3456\t") + kEmoji + QString::fromUtf8("Зуев"));
    pressKey(Qt::Key_V, Qt::ControlModifier);
    pressKey(Qt::Key_Up);
    EXPECT_EQ(fx->count("PID = 1 AND N_TELEFONA = '12345' AND FIO = '" + cp1251("Зуев") + "'"), 1);
}

} // namespace
