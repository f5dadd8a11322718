// The group box of the personal window on a real database: group views, memberships, the whole
// base and clearing, checked in the window and in what the database file holds.
#include "personal/GroupViews.h"
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbField.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbGridModel.h"
#include "dbwidgets/DbNavigator.h"
#include "dbwidgets/MessageBoxes.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "forms/GlyphFile.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"
#include "tools/DirectorySchema.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// Set as the application title in SetUp; the message and error boxes must carry it as their title.
const QString kAppTitle = QString::fromUtf8("ПТС.ZaRVIK");

// Shorthand for the Cyrillic expected texts, which the source holds as UTF-8.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Copies the program's glyph files into <dir>/img, as the run folder has them.
void installGlyphs(const fs::path& dir) {
    // Creating an existing folder and overwriting existing copies both succeed, so a second call
    // on the same folder does not throw.
    fs::create_directories(dir / "img");
    for (const char* name : {"add.bmp", "del.bmp"})
        fs::copy_file(fs::path(ZARVIK_GLYPH_DIR) / name, dir / "img" / name,
                      fs::copy_options::overwrite_existing);
}

// Which picture a membership button shows, by its centre pixel: '+' the built-in green plus,
// 'a' img/add.bmp, 'd' img/del.bmp.
char pictureOf(const QToolButton* button) {
    // Renders the icon at 23x21, the size add.bmp has in the GlyphFile test, and samples the
    // centre pixel (11, 10), where that test expects the colour (0, 168, 0).
    const QColor c = button->icon().pixmap(QSize(23, 21)).toImage().pixelColor(11, 10);
    if (c == QColor(0, 128, 0))
        return '+';
    if (c == QColor(0, 168, 0))
        return 'a';
    if (c == QColor(216, 0, 0))
        return 'd';
    // Any other colour gives '?', which then shows up in a failed View comparison.
    return '?';
}

// What the group box and the controls it sets show; compared as a whole after every step.
struct View {
    QString label;
    std::string shown;    // Tags of BitBtn1..BitBtn4
    std::string enabled;  // BitBtn1..BitBtn4, BitBtn6
    bool insert = true;   // the navigator offers insert (whole-base set), else the group set
    bool locked = false;  // grid read-only and plus button hidden
    std::string pictures; // SpeedButton1, 3, 5, 7
    // The dataset's select statement, compared character for character, trailing spaces included.
    QString sql;
    std::vector<int> pids; // listed, in list order
    // Defaulted equality compares all eight members, so any single difference fails a step.
    bool operator==(const View&) const = default;
};

// Google Test finds this overload by argument lookup and uses it to print both sides of a failed
// View comparison.
void PrintTo(const View& v, std::ostream* os) {
    *os << "{label " << v.label.toStdString() << ", shown " << v.shown << ", enabled " << v.enabled
        << ", insert " << v.insert << ", locked " << v.locked << ", pictures " << v.pictures << ", sql \""
        << v.sql.toStdString() << "\", pids";
    for (int p : v.pids)
        *os << ' ' << p;
    *os << '}';
}

// Runs the personal program's parts against a five-row test database, with the current directory
// set to the database folder that holds img/.
class GroupViewsTest : public ::testing::Test {
protected:
    // Five subscribers; the flags are friends, work, relatives, study.
    void SetUp() override {
        // Listed by FIO the order is Андреев 4, Борисов 5, Иванов 1, Петрова 2, Сидоров 3, which
        // is the {4, 5, 1, 2, 3} the steps expect for the whole base.
        db.insert({
            RawSubscriber{.pid = 1, .name = cp1251("Иванов И.И."), .friends = 1, .work = 1},
            RawSubscriber{.pid = 2, .name = cp1251("Петрова А.В."), .street = cp1251("Ленина"), .friends = 1},
            RawSubscriber{.pid = 3,
                          .name = cp1251("Сидоров С.С."),
                          .street = cp1251("Ленина"),
                          .work = 1,
                          .relatives = 1,
                          .photo = "\xFF\xD8photo"},
            RawSubscriber{.pid = 4, .name = cp1251("Андреев А.А."), .friends = 1, .study = 1},
            RawSubscriber{.pid = 5, .name = cp1251("Борисов Б.Б."), .notes = cp1251("сосед")},
        });
        // The glyphs must be in place before the parts are created, because the pictures are read
        // from img/ under the current directory each time they load.
        installGlyphs(db.dir());
        // Held through a pointer so the previous directory is restored in TearDown, after the
        // parts are destroyed.
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(kAppTitle);
        parts.createAll();
        // Run before the first view(), which counts the dataset's rows and compares them with the
        // grid's.
        testsupport::finishStream(*DataModule2->pFIBDataSet1);
        // w and ds are globals set by createAll; they stay valid until destroyAll in TearDown.
        w = GlFrameFull;
        ds = DataModule2->pFIBDataSet1;
    }
    // Parts go first, while the database folder is still the current directory; resetting cd then
    // restores the directory.
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }

    // Reads everything from the live widgets and dataset at call time; the EXPECTs inside fail the
    // current step directly rather than through the returned View.
    View view() const {
        View v;
        v.label = w->Label9->text();
        const GroupViews& g = w->groupViews();
        // One digit per group in the order Friends, Work, Relatives, Study: with the work group
        // shown this gives "0100".
        for (auto group : {GroupViews::Friends, GroupViews::Work, GroupViews::Relatives, GroupViews::Study})
            v.shown += static_cast<char>('0' + g.shownFlag(group));
        // At the start "11110": the four group buttons are enabled and BitBtn6 is not; showing
        // friends gives "01111".
        for (QPushButton* b : {w->BitBtn1, w->BitBtn2, w->BitBtn3, w->BitBtn4, w->BitBtn6})
            v.enabled += b->isEnabled() ? '1' : '0';
        const auto buttons = w->DBNavigator1->visibleButtons();
        // Only the two navigator sets of GroupViews are allowed; Insert alone tells them apart.
        EXPECT_TRUE(buttons == GroupViews::wholeBaseSet || buttons == GroupViews::groupSet);
        v.insert = buttons.testFlag(DbNavigator::Insert);
        // The FOT column's plus button and the grid's read-only switch must move together; locked
        // is taken from the switch.
        const bool plus = w->DBGridEh1->columnByFieldName("FOT")->hasVisibleButton();
        EXPECT_EQ(w->DBGridEh1->isReadOnly(), !plus) << "read-only switch and plus button disagree";
        v.locked = w->DBGridEh1->isReadOnly();
        for (QToolButton* b : {w->SpeedButton1, w->SpeedButton3, w->SpeedButton5, w->SpeedButton7})
            v.pictures += pictureOf(b);
        v.sql = ds->selectSql();
        // Pids in the dataset's row order, which is the list order the steps compare.
        for (int r = 0; r < ds->rowCount(); ++r)
            v.pids.push_back(ds->value(r, ds->fieldByName("PID")).toInt());
        // Catches a grid model that has not caught up with a re-query.
        EXPECT_EQ(w->DBGridEh1->model()->rowCount(), ds->rowCount()) << "the grid lags behind the dataset";
        return v;
    }

    // The four flags of each subscriber as the database file holds them, "1100 1000 ...".
    std::string storedFlags() const {
        // A second attachment with a read-committed transaction sees only what the program has
        // committed, not a pending edit.
        fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
        fb::Transaction tr(att, {"read", "read_committed", "rec_version"});
        std::string out;
        for (int pid = 1; pid <= 5; ++pid) {
            // The weighted sum packs the four flags into one number: Сидоров, with work and
            // relatives set, gives 0*1000 + 1*100 + 1*10 + 0 = 110.
            const auto v = fb::queryInt(
                att, tr,
                "SELECT DRUGI * 1000 + RABOTA * 100 + RODICHI * 10 + UCHEBA FROM TSPR WHERE PID = " +
                    std::to_string(pid));
            char digits[8];
            // %04d restores the leading zeros, so 110 becomes "0110" and 0 becomes "0000"; eight
            // bytes hold the four digits and the terminator.
            std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(v));
            // The space goes only between entries.
            out += (out.empty() ? "" : " ") + std::string(digits);
        }
        return out;
    }

    // Moves to the first row whose PID matches; FAIL() ends only this helper, so the calling test
    // carries on with whatever row was current.
    void moveToPid(int pid) {
        for (int r = 0; r < ds->rowCount(); ++r) {
            if (ds->value(r, ds->fieldByName("PID")).toInt() == pid) {
                ds->moveTo(r);
                return;
            }
        }
        FAIL() << "pid " << pid << " is not listed";
    }

    // Runs a click as the window does: an error goes to the error box, which is answered.
    std::vector<ModalAnswerer::Box> click(QAbstractButton* button, const QString& answer = "OK") {
        // The answerer is set up before the click so that any modal box raised during it is
        // answered with the given button text and recorded.
        ModalAnswerer answerer(answer);
        button->click();
        return answerer.boxes();
    }

    // Members are destroyed in reverse order of declaration, so parts goes before cd and db, after
    // TearDown has already run destroyAll.
    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    PersonalParts parts;
    // Non-owning pointers into the parts, valid from SetUp until destroyAll.
    TGlFrameFull* w = nullptr;
    DbDataSet* ds = nullptr;
};

// The statement the dataset holds right after the parts are created, before any button is pressed.
const QString kInitial = "SELECT PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, "
                         "RODICHI, UCHEBA, FOTO FROM TSPR ORDER BY FIO";

TEST_F(GroupViewsTest, TransitionsThroughGroupsMembershipsWholeBaseAndClearing) {
    // One button press and its expected results: the whole View, the stored flags of pids 1 to 5,
    // and the text of the one box.
    struct Step {
        const char* what;
        std::function<std::vector<ModalAnswerer::Box>()> act;
        View view;
        std::string stored;
        QString box; // text of the one box shown, empty for none
    };
    const QString friendsSql = "SELECT * FROM TSPR WHERE DRUGI = 1 ORDER BY FIO";
    const QString workSql = "SELECT * FROM TSPR WHERE RABOTA = 1 ORDER BY FIO";
    // Each step starts where the previous one left off, so the order matters: the add-to-friends
    // step changes the third entry from "0110" to "1110", and taking the last work member out
    // turns pid 1 from "1100" into "1000".
    const std::vector<Step> steps = {
        {"start", [] { return std::vector<ModalAnswerer::Box>{}; },
         View{u("Вся база"), "0000", "11110", true, false, "++++", kInitial, {4, 5, 1, 2, 3}},
         "1100 1000 0110 1001 0000"},
        {"show friends", [&] { return click(w->BitBtn1); },
         View{u("Группа \"Друзья\""), "1000", "01111", false, false, "d+++", friendsSql, {4, 1, 2}},
         "1100 1000 0110 1001 0000"},
        {"show work: friends gets the add picture", [&] { return click(w->BitBtn2); },
         View{u("Группа \"Работа\""), "0100", "10111", false, false, "ad++", workSql, {1, 3}},
         "1100 1000 0110 1001 0000"},
        {"add the current work member to friends; the list stays",
         [&] {
             // Picks Сидоров, who is in work but not in friends, before pressing the friends
             // membership button.
             moveToPid(3);
             return click(w->SpeedButton1);
         },
         View{u("Группа \"Работа\""), "0100", "10111", false, false, "ad++", workSql, {1, 3}},
         "1100 1000 1110 1001 0000"},
        {"add again: the flag is posted again, no message", [&] { return click(w->SpeedButton1); },
         View{u("Группа \"Работа\""), "0100", "10111", false, false, "ad++", workSql, {1, 3}},
         "1100 1000 1110 1001 0000"},
        {"take the current one out of work: listed unordered", [&] { return click(w->SpeedButton3); },
         View{u("Группа \"Работа\""),
              "0100",
              "10111",
              false,
              false,
              "ad++",
              "SELECT * FROM TSPR WHERE RABOTA = 1",
              {1}},
         "1100 1000 1010 1001 0000"},
        {"take the last member out: empty list, locked", [&] { return click(w->SpeedButton3); },
         View{u("Группа \"Работа\""),
              "0100",
              "10111",
              false,
              true,
              "ad++",
              "SELECT * FROM TSPR WHERE RABOTA = 1",
              {}},
         "1000 1000 1010 1001 0000"},
        {"nothing left to take out: the message only", [&] { return click(w->SpeedButton3); },
         View{u("Группа \"Работа\""),
              "0100",
              "10111",
              false,
              true,
              "ad++",
              "SELECT * FROM TSPR WHERE RABOTA = 1",
              {}},
         "1000 1000 1010 1001 0000", u("В группе \"Работа\" удалять уже нечего.")},
        {"whole base: ordered, unlocked, add pictures", [&] { return click(w->BitBtn6); },
         View{u("Вся база"),
              "0000",
              "11110",
              true,
              false,
              "aaaa",
              "SELECT * FROM TSPR ORDER BY FIO",
              {4, 5, 1, 2, 3}},
         "1000 1000 1010 1001 0000"},
        {"show study", [&] { return click(w->BitBtn4); },
         View{u("Группа \"Учеба\""),
              "0001",
              "11101",
              false,
              false,
              "aaad",
              "SELECT * FROM TSPR WHERE UCHEBA = 1 ORDER BY FIO",
              {4}},
         "1000 1000 1010 1001 0000"},
        {"clear with Yes while study is shown: only its member loses all flags",
         [&] { return click(w->BitBtn5, "Yes"); },
         View{u("Группа \"Учеба\""),
              "0001",
              "11101",
              false,
              false,
              "aaaa",
              "SELECT * FROM TSPR ",
              {1, 2, 3, 4, 5}},
         "1000 1000 1010 0000 0000", u("Вы уверены, что хотите очистить группы")},
        {"the study button still takes out; nobody is left", [&] { return click(w->SpeedButton7); },
         View{u("Группа \"Учеба\""),
              "0001",
              "11101",
              false,
              true,
              "aaaa",
              "SELECT * FROM TSPR WHERE UCHEBA = 1",
              {}},
         "1000 1000 1010 0000 0000"},
    };
    // SCOPED_TRACE adds the step's description to every failure inside this iteration.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto boxes = step.act();
        EXPECT_EQ(view(), step.view);
        EXPECT_EQ(storedFlags(), step.stored);
        if (step.box.isEmpty()) {
            // The message after << is evaluated only when the expectation fails, that is when
            // boxes is not empty, so front() is never taken on an empty vector.
            EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        } else {
            // ASSERT returns from the test on a wrong count, which also skips the remaining steps,
            // before boxes[0] is read.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, step.box);
        }
    }
}

TEST_F(GroupViewsTest, MessagesAndTheClearQuestionLookAsTheSystemShowsThem) {
    // Сидоров is the only relative, so the first press empties the group and the second finds
    // nothing to take out.
    click(w->BitBtn3);
    click(w->SpeedButton5); // the only relative leaves
    const auto message = click(w->SpeedButton5);
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0].objectName, MessageBoxes::messageBoxName);
    EXPECT_EQ(message[0].title, kAppTitle);
    EXPECT_EQ(message[0].text, u("В группе \"Родственники\" удалять уже нечего."));
    EXPECT_EQ(message[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(message[0].buttons, QStringList{"OK"});

    // Answered No, so this check leaves the groups as they are.
    const auto question = click(w->BitBtn5, "No");
    ASSERT_EQ(question.size(), 1u);
    EXPECT_EQ(question[0].title, u("Сообщение"));
    EXPECT_EQ(question[0].text, u("Вы уверены, что хотите очистить группы"));
    EXPECT_EQ(question[0].icon, QMessageBox::Question);
    EXPECT_EQ(question[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(question[0].defaultButton, "Yes");
}

TEST_F(GroupViewsTest, AnsweringNoChangesNothingNotEvenThePictures) {
    click(w->BitBtn1);
    // Row 1 of the friends list {4, 1, 2} is Иванов; the current row must survive the declined
    // question.
    ds->moveTo(1);
    const View before = view();
    const std::string stored = storedFlags();
    click(w->BitBtn5, "No");
    EXPECT_EQ(view(), before);
    EXPECT_EQ(ds->currentRow(), 1);
    EXPECT_EQ(storedFlags(), stored);
}

TEST_F(GroupViewsTest, ClearingDuringASearchClearsOnlyTheFoundAndListsTheSearchAgain) {
    // Both Петрова and Сидоров live on Ленина, so the search lists pids 2 and 3.
    typeInto(w->Edit3, u("лен")); // Петрова and Сидоров
    Qt::CursorShape whilePosting = Qt::ArrowCursor;
    // Samples the override cursor from inside each post, since after the click it must be gone.
    QObject::connect(ds, &DbDataSet::updateRecord, ds, [&] {
        if (const QCursor* cursor = QApplication::overrideCursor())
            whilePosting = cursor->shape();
    });
    const auto boxes = click(w->BitBtn5, "Yes");
    EXPECT_EQ(whilePosting, Qt::WaitCursor);
    ASSERT_EQ(boxes.size(), 1u);
    // Only the two found rows lose their flags: pid 2 goes from "1000" and pid 3 from "0110" to
    // "0000", while pids 1 and 4 keep theirs.
    EXPECT_EQ(storedFlags(), "1100 0000 0000 1001 0000");
    const View v = view();
    // After clearing, the search is listed again, unordered, under the whole-base label with add
    // pictures.
    EXPECT_EQ(v.sql, u("SELECT * FROM TSPR WHERE ULICA CONTAINING 'лен'"));
    EXPECT_EQ(v.pids, (std::vector<int>{2, 3}));
    EXPECT_EQ(v.label, u("Вся база"));
    EXPECT_EQ(v.pictures, "aaaa");
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    // The photo survives its row's four posts.
    EXPECT_EQ(db.queryInt("SELECT OCTET_LENGTH(FOTO) FROM TSPR WHERE PID = 3"), 7);
}

TEST_F(GroupViewsTest, WholeBaseEmptiesFilledBoxesOneByOneThenListsOrdered) {
    click(w->BitBtn1);
    // Three search boxes are filled while friends is shown, so the list carries all three
    // conditions.
    typeInto(w->Edit2, u("ов"));
    typeInto(w->Edit3, u("лен"));
    typeInto(w->Edit6, u("с"));
    QStringList opened;
    // Records the statement of each re-query that leaves the dataset open.
    QObject::connect(ds, &DbDataSet::reset, ds, [&] {
        if (ds->isActive())
            opened << ds->selectSql();
    });
    EXPECT_TRUE(click(w->BitBtn6).empty());
    // The boxes are emptied one at a time, each giving a re-query without that condition, and the
    // ordered whole-base statement comes last; the double space in the first statement is expected
    // as it stands.
    EXPECT_EQ(opened,
              (QStringList{u("SELECT * FROM TSPR WHERE ULICA CONTAINING 'лен' AND  POMETKI CONTAINING 'с'"),
                           u("SELECT * FROM TSPR WHERE POMETKI CONTAINING 'с'"), "SELECT * FROM TSPR ",
                           "SELECT * FROM TSPR ORDER BY FIO"}));
    for (QLineEdit* box : {w->Edit1, w->Edit2, w->Edit3, w->Edit4, w->Edit5, w->Edit6})
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    // Back to the initial name order.
    EXPECT_EQ(view().pids, (std::vector<int>{4, 5, 1, 2, 3}));
}

TEST_F(GroupViewsTest, EmptyListLockStaysThroughASearchUntilAGroupHandlerCounts) {
    // Nobody is in study, so showing it gives an empty, locked list.
    db.execute("UPDATE TSPR SET UCHEBA = 0");
    click(w->BitBtn4);
    View v = view();
    EXPECT_TRUE(v.pids.empty());
    EXPECT_TRUE(v.locked);
    EXPECT_FALSE(v.insert);

    typeInto(w->Edit2, u("ов"));
    v = view();
    // The search for "ов" in Edit2 lists pids 1, 2, 3 and 5, yet the lock from the empty group
    // stays.
    EXPECT_EQ(v.pids, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_TRUE(v.locked) << "a search does not count";
    EXPECT_EQ(v.label, u("Группа \"Учеба\""));

    click(w->SpeedButton5); // the current subscriber joins the relatives, and the lock is counted again
    v = view();
    EXPECT_FALSE(v.locked);
    // Иванов, first in the search list, joins relatives: pid 1 goes from "1100" to "1110", and pid
    // 4's "1000" comes from the UPDATE above.
    EXPECT_EQ(storedFlags(), "1110 1000 0110 1000 0000");
}

TEST_F(GroupViewsTest, AddingWhileTheListIsEmptyPostsNoBlankSubscriber) {
    db.execute("UPDATE TSPR SET UCHEBA = 0");
    click(w->BitBtn4);
    // ASSERT ends the test if the group is not empty, since the rest relies on there being no
    // current row.
    ASSERT_EQ(ds->rowCount(), 0);
    EXPECT_TRUE(click(w->SpeedButton1).empty());
    // Still five subscribers: the membership button must not insert a blank row.
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 5);
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_TRUE(view().locked);
}

TEST_F(GroupViewsTest, MembershipPressPostsAnOpenEditGroupButtonsDropIt) {
    moveToPid(2);
    ds->edit();
    ds->fieldByName("POMETKI").setAsString("kept");
    // The relatives button posts the open edit together with its flag, so the note and RODICHI = 1
    // land in one row.
    click(w->SpeedButton5);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND POMETKI = 'kept' AND RODICHI = 1"), 1);

    moveToPid(2);
    ds->edit();
    ds->fieldByName("POMETKI").setAsString("dropped");
    // A group button cancels the open edit; the note never reaches the database.
    click(w->BitBtn1);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'dropped'"), 0);

    // Edits whatever row BitBtn1 left current; the whole-base button drops this edit too.
    ds->edit();
    ds->fieldByName("POMETKI").setAsString("dropped");
    click(w->BitBtn6);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'dropped'"), 0);

    // Clearing settles the edit when it goes to the first row.
    moveToPid(5);
    ds->edit();
    ds->fieldByName("POMETKI").setAsString("cleared");
    click(w->BitBtn5, "Yes");
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 5 AND POMETKI = 'cleared'"), 1);
    // All flags are zero here, since clearing runs over the whole unfiltered list.
    EXPECT_EQ(storedFlags(), "0000 0000 0000 0000 0000");
}

TEST_F(GroupViewsTest, MissingDelPictureStopsAGroupViewAfterItsThirdStepAndItsButtonLeavesLater) {
    click(w->BitBtn1);
    const View friends = view();
    // With del.bmp gone, showing work cannot load the picture for the shown group's button.
    fs::remove(db.dir() / "img" / "del.bmp");

    const auto boxes = click(w->BitBtn2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].objectName, MessageBoxes::errorBoxName);
    EXPECT_EQ(boxes[0].title, kAppTitle);
    // The error names the resolved absolute path of the file it tried to open.
    const QString path = QString::fromStdString((fs::canonical(db.dir()) / "img" / "del.bmp").string());
    EXPECT_EQ(boxes[0].text, "Cannot open file \"" + path + "\". No such file or directory");
    // Everything but the label and the enabled buttons stays as friends left it, including shown
    // "1000", the "d+++" pictures and the friends statement.
    View expected = friends;
    expected.label = u("Группа \"Работа\"");
    expected.enabled = "10111"; // the friends button is enabled again while its flag is still 1
    EXPECT_EQ(view(), expected);

    // The friends button now leaves its group: the search result, unordered, group set kept.
    typeInto(w->Edit3, u("лен"));
    // With its flag still 1, BitBtn1 leaves the group instead of showing it; the group navigator
    // set stays, so insert remains false.
    EXPECT_TRUE(click(w->BitBtn1).empty());
    expected.label = u("Вся база");
    expected.shown = "0000";
    expected.pictures = "a+++";
    expected.sql = u("SELECT * FROM TSPR WHERE ULICA CONTAINING 'лен'");
    expected.pids = {2, 3};
    EXPECT_EQ(view(), expected);
}

TEST_F(GroupViewsTest, PicturesAreReadFromTheCurrentDirectoryAtEveryLoad) {
    // A folder with no img/ in it, made current only for the first click.
    testsupport::TempDir elsewhere;
    {
        testsupport::ScopedCurrentDir away(elsewhere.path());
        const auto boxes = click(w->BitBtn1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.startsWith(
            "Cannot open file \"" + QString::fromStdString(fs::canonical(elsewhere.path()).string())))
            << boxes[0].text.toStdString();
    }
    // Back in the database folder the next load works: only the work button shows del.bmp, the
    // others keep the built-in plus.
    EXPECT_TRUE(click(w->BitBtn2).empty());
    EXPECT_EQ(view().pictures, "+d++");
}

TEST_F(GroupViewsTest, AnErrorInsideTheClearingLoopKeepsWhatWasClearedAndWakesTheControls) {
    // Another connection holds an uncommitted change to Петрова, the fourth row by name.
    fb::Attachment other = tools::DirectoryDatabase::attach(db.path());
    // The update keeps pid 2's row locked until this transaction ends.
    fb::Transaction holding(other, {"write", "nowait", "read_committed", "rec_version"});
    other.executeImmediate(holding, "UPDATE TSPR SET POMETKI = 'busy' WHERE PID = 2");

    // Clearing walks the list by name, 4, 5, 1, then 2, where the post fails; the boxes are the
    // Yes question and then the error.
    const auto boxes = click(w->BitBtn5, "Yes");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].objectName, MessageBoxes::errorBoxName);
    EXPECT_TRUE(boxes[1].text.startsWith("DataModule2.pFIBDataSet1.UpdateQuery:\n"))
        << boxes[1].text.toStdString();
    // Rolling back frees the row before the stored flags are read.
    holding.rollback();

    // Pid 2 keeps "1000", and pid 3, which the loop never reached, keeps "0110".
    EXPECT_EQ(storedFlags(), "0000 1000 0110 0000 0000"); // Андреев, Борисов, Иванов cleared
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    EXPECT_EQ(w->DBGridEh1->model()->rowCount(), 5);
    // The statement stays kInitial after the failed loop.
    EXPECT_EQ(ds->selectSql(), kInitial) << "the re-query after the loop did not run";
    EXPECT_EQ(view().pictures, "aaaa");
}

// The lock conflict of the test above, but the other connection then commits its notes: clearing
// again posts the row left in edit, and writes its flag only.
TEST_F(GroupViewsTest, ClearingAgainAfterALockConflictKeepsTheOtherConnectionsNotes) {
    fb::Attachment other = tools::DirectoryDatabase::attach(db.path());
    fb::Transaction holding(other, {"write", "nowait", "read_committed", "rec_version"});
    other.executeImmediate(holding, "UPDATE TSPR SET POMETKI = 'busy' WHERE PID = 2");
    // The first clearing stops at pid 2 with the question and an error box, as in the test above.
    ASSERT_EQ(click(w->BitBtn5, "Yes").size(), 2u);
    // Committing makes 'busy' the stored notes of pid 2.
    holding.commit();

    const auto boxes = click(w->BitBtn5, "Yes");
    // Only the question this time; no error box.
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text.toStdString();
    EXPECT_EQ(storedFlags(), "0000 0000 0000 0000 0000");
    // The other connection's notes survive the posts of pid 2, and pid 5's own notes survive too.
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 2 AND POMETKI = 'busy'"), 1);
    // The expected notes are converted with cp1251, as SetUp stored them.
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE PID = 5 AND POMETKI = '" + cp1251("сосед") + "'"),
              1);
}

// Clearing a list long enough to watch: the loop runs the window's events between posts, drops input
// to the window, shows its progress and stops after the current subscriber when cancelled.
class ClearGroupsProgress : public ::testing::Test {
protected:
    // Twelve subscribers at four posts each give 48 posts for a full clearing.
    static constexpr int kListed = 12;

    // Every subscriber in all four groups; listed by name at first, that is from PID 12 down to 1.
    void SetUp() override {
        std::vector<RawSubscriber> rows;
        for (int pid = 1; pid <= kListed; ++pid) {
            char name[32];
            // Names run in reverse: pid 1 is "Абонент 12" (13 - 1) and pid 12 is "Абонент 01".
            std::snprintf(name, sizeof name, "Абонент %02d", kListed + 1 - pid);
            rows.push_back(RawSubscriber{
                .pid = pid, .name = cp1251(name), .friends = 1, .work = 1, .relatives = 1, .study = 1});
        }
        db.insert(rows);
        installGlyphs(db.dir());
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(kAppTitle);
        parts.createAll();
        w = GlFrameFull;
        ds = DataModule2->pFIBDataSet1;
        // The whole list held, so that the progress knows its total.
        ds->fetchAll();
        // Waits up to 60 seconds, running events so the rows can arrive; a fatal failure in SetUp
        // then keeps the test body from running.
        const QDeadlineTimer guard(60000);
        while (ds->isStreaming() && !guard.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_FALSE(ds->isStreaming());
        // Runs the test's step at a given post of the loop (1-based), inside that post.
        QObject::connect(ds, &DbDataSet::updateRecord, ds, [this] {
            ++posts;
            if (const auto at = atPost.find(posts); at != atPost.end())
                at->second();
        });
    }
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }

    // Pids in the dataset's current row order, which is name order after SetUp.
    std::vector<int> listedPids() const {
        std::vector<int> pids;
        for (int r = 0; r < ds->rowCount(); ++r)
            pids.push_back(ds->value(r, ds->fieldByName("PID")).toInt());
        return pids;
    }

    // What the database file holds for these subscribers, read through a second connection: '0' where
    // all four flags are cleared, '1' where all four are still set.
    std::string stored(const std::vector<int>& pids) const {
        fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
        fb::Transaction tr(att, {"read", "read_committed", "rec_version"});
        std::string out;
        for (int pid : pids) {
            const auto sum = fb::queryInt(att, tr,
                                          "SELECT DRUGI + RABOTA + RODICHI + UCHEBA FROM TSPR WHERE PID = " +
                                              std::to_string(pid));
            // Anything in between, say two flags left, gives '?', so a half-cleared subscriber
            // shows up.
            out += sum == 0 ? '0' : sum == 4 ? '1' : '?';
        }
        return out;
    }

    // Found by object name among the window's descendants; null once the dialog is deleted.
    QWidget* progressDialog() const { return w->findChild<QWidget*>(QStringLiteral("WorkProgress")); }

    // Lets the progress dialog come due: the next step of the loop shows it.
    static void outlastTheDialogsDelay() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }

    // After the loop, as after it ran to its end or stopped on an error: controls awake, the wait
    // cursor gone, the list re-queried with the search statement, the progress dialog gone.
    void expectTheLoopsEnd() const {
        EXPECT_FALSE(ds->controlsDisabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a pointer stayed";
        // The unordered statement with its trailing space, and still all twelve rows.
        EXPECT_EQ(ds->selectSql(), "SELECT * FROM TSPR ");
        EXPECT_EQ(ds->rowCount(), kListed);
        EXPECT_EQ(w->DBGridEh1->model()->rowCount(), kListed);
        EXPECT_EQ(progressDialog(), nullptr);
        EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), kListed);
    }

    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    PersonalParts parts;
    TGlFrameFull* w = nullptr;
    DbDataSet* ds = nullptr;
    // Count of posts made so far; reset by a test that runs the loop more than once.
    int posts = 0;
    // Steps keyed by post number; a post with no entry runs nothing.
    std::map<int, std::function<void()>> atPost;
};

// Posted right behind an event: runs when that event has been handled, noting the posts made by then.
class Follower : public QObject {
public:
    // Keeps a reference to the counter, which must outlive this object.
    explicit Follower(const int& posts)
        : m_posts(posts) {}
    void follow(QObject* target, QEvent* event) {
        // postEvent takes ownership of the event, so callers pass it newly allocated.
        QCoreApplication::postEvent(target, event);
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    // Empty until the follower's event is handled, for instance when that never happens before the
    // check.
    std::optional<int> handledAtPost;

protected:
    void customEvent(QEvent*) override { handledAtPost = m_posts; }

private:
    const int& m_posts;
};

TEST_F(ClearGroupsProgress, TheWindowRunsEventsDropsKeysAndShowsProgressThenEndsAsBefore) {
    w->show();
    // Set by a zero-delay timer started in the fourth post; it can fire only if events run during
    // the loop.
    std::optional<int> timerAtPost;
    Follower key(posts);
    QString title, count;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* dialogParent = nullptr;
    // At the fourth post: a timer, a Ctrl+Delete key for the grid, and a sleep long enough that
    // the next step shows the progress dialog.
    atPost[4] = [&] {
        QTimer::singleShot(0, w, [&] { timerAtPost = posts; });
        // Acted on, Ctrl+Delete would ask to delete the current subscriber.
        key.follow(w->DBGridEh1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier));
        outlastTheDialogsDelay();
    };
    // At the eighth post the dialog is open; its title, modality, parent and count label are
    // copied for the checks after the loop.
    atPost[8] = [&] {
        if (QWidget* dialog = progressDialog(); dialog && dialog->isVisible()) {
            title = dialog->windowTitle();
            modality = dialog->windowModality();
            dialogParent = dialog->parentWidget();
            count = dialog->findChild<QLabel*>(QStringLiteral("count"))->text();
        }
    };
    // Answers the clear question Yes and would also record a delete question if the key were acted
    // on.
    ModalAnswerer answerer("Yes");
    const std::vector<int> listed = listedPids();
    ASSERT_EQ(listed.size(), std::size_t{kListed});
    w->BitBtn5->click();

    // Both the timer and the key were handled before post 5, that is while the loop was running.
    EXPECT_EQ(timerAtPost, 4) << "no timer fired during the loop";
    EXPECT_EQ(key.handledAtPost, 4) << "the key waited for the loop's end";
    EXPECT_EQ(title, u("Очистка групп"));
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(dialogParent, w);
    EXPECT_EQ(count, u("1 из 12"));
    // The key was dropped: no delete question, nobody deleted; the loop ran to its end.
    ASSERT_EQ(answerer.boxes().size(), 1u);
    // Four posts for each of the twelve subscribers, 48 in all.
    EXPECT_EQ(posts, 4 * kListed);
    EXPECT_EQ(stored(listed), std::string(kListed, '0'));
    expectTheLoopsEnd();
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
}

TEST_F(ClearGroupsProgress, CancelStopsAfterTheCurrentSubscriberAndKeepsWhatWasPosted) {
    struct Case {
        const char* how;
        std::function<void(Follower&)> atSixthPost; // in the second subscriber's second post
    };
    const Case cases[] = {
        {"the dialog's Cancel button",
         [&](Follower&) {
             // The dialog exists here, since the sleep at the fourth post let it come due.
             auto* cancel = progressDialog()->findChild<QPushButton*>(QStringLiteral("cancel"));
             ASSERT_NE(cancel, nullptr);
             cancel->click();
         }},
        {"Esc pressed in the grid",
         [&](Follower& esc) {
             esc.follow(w->DBGridEh1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
             std::this_thread::sleep_for(std::chrono::milliseconds(40)); // the next step runs events
         }},
    };
    w->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Sets every flag again, since the previous case cleared some subscribers.
        db.execute("UPDATE TSPR SET DRUGI = 1, RABOTA = 1, RODICHI = 1, UCHEBA = 1");
        posts = 0;
        Follower follower(posts);
        // The fourth post sleeps so the dialog is due; the sixth cancels.
        atPost = {{4, [] { outlastTheDialogsDelay(); }}, {6, [&] { c.atSixthPost(follower); }}};
        ModalAnswerer answerer("Yes");
        const std::vector<int> listed = listedPids();
        w->BitBtn5->click();

        // Cancelled at the sixth post, or where the Esc was handled: that subscriber's posts end.
        const int cancelledAt = follower.handledAtPost.value_or(6);
        // Rounds up to whole subscribers: cancelled at post 6 gives (6 + 3) / 4 = 2 subscribers
        // and 8 posts; an Esc handled at post 9 would give 3.
        const int cleared = (cancelledAt + 3) / 4;
        ASSERT_LT(cleared, kListed);
        EXPECT_EQ(posts, 4 * cleared);
        // Listed is in name order, the loop's order, so the first cleared entries read '0' and the
        // rest '1'.
        EXPECT_EQ(stored(listed), std::string(cleared, '0') + std::string(kListed - cleared, '1'));
        ASSERT_EQ(answerer.boxes().size(), 1u) << "Cancel is no error";
        expectTheLoopsEnd();
        std::string pictures;
        for (QToolButton* b : {w->SpeedButton1, w->SpeedButton3, w->SpeedButton5, w->SpeedButton7})
            pictures += pictureOf(b);
        // Every membership button ends with the add picture, as after a full clearing.
        EXPECT_EQ(pictures, "aaaa");
    }
}

// Works in a temporary folder made current, with the glyphs copied into its img/.
TEST(GlyphFile, ReadsBitmapsWithTheBottomLeftColourTransparentAndNamesWhatFails) {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cd(dir.path());
    installGlyphs(dir.path());
    const QImage add = loadGlyphFile("img/add.bmp").toImage();
    EXPECT_EQ(add.size(), QSize(23, 21));
    // The bottom-left corner is transparent, and the top-right corner is expected transparent too.
    EXPECT_EQ(qAlpha(add.pixel(0, 20)), 0);
    EXPECT_EQ(qAlpha(add.pixel(22, 0)), 0);
    EXPECT_EQ(add.pixelColor(11, 10), QColor(0, 168, 0));

    std::ofstream(dir.file("text.bmp")) << "not a picture";
    // "BM" followed by one more byte: too short to be a bitmap.
    std::ofstream(dir.file("cut.bmp")) << "BM\x10";
    fs::create_directory(dir.file("folder.bmp"));
    // A named pipe and a symlink to /dev/zero cover paths that exist but are not regular files.
    ASSERT_EQ(::mkfifo(dir.file("fifo.bmp").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.file("zero.bmp"));
    {
        std::ifstream in(dir.file("img/add.bmp"), std::ios::binary);
        // half.bmp is the first half of add.bmp; Значок.bmp is a full copy under a Cyrillic name.
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir.file("half.bmp"), std::ios::binary) << whole.substr(0, whole.size() / 2);
        std::ofstream(dir.file("Значок.bmp"), std::ios::binary) << whole;
    }
    EXPECT_EQ(loadGlyphFile(QString::fromUtf8("Значок.bmp")).size(), QSize(23, 21));
    // Messages carry the resolved absolute path, so the expectations are built from the canonical
    // folder.
    const std::string full = fs::canonical(dir.path()).string();
    struct Case {
        const char* path;
        std::string message;
    };
    const Case cases[] = {
        {"img/none.bmp", "Cannot open file \"" + full + "/img/none.bmp\". No such file or directory"},
        {"nofolder/add.bmp", "Cannot open file \"" + full + "/nofolder/add.bmp\". No such file or directory"},
        {"folder.bmp", "Cannot open file \"" + full + "/folder.bmp\". Is a directory"},
        {"fifo.bmp", "Cannot open file \"" + full + "/fifo.bmp\". Это канал (FIFO), а не обычный файл."},
        {"zero.bmp", "Cannot open file \"" + full + "/zero.bmp\". Это устройство, а не обычный файл."},
        {"half.bmp", "Bitmap image is not valid"},
        {"text.bmp", "Bitmap image is not valid"},
        {"cut.bmp", "Bitmap image is not valid"},
    };
    // Each path must throw PictureFileError with exactly this text; a load that returns counts as
    // a failure.
    for (const Case& c : cases) {
        try {
            loadGlyphFile(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const PictureFileError& e) {
            // what() is compared byte for byte, including the Russian texts for the pipe and the
            // device.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
