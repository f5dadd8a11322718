#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dataset/DbError.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/RunHandler.h"
#include "personal/DBImages.h"
#include "personal/Form3.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "personal/PhotoActions.h"
#include "personal/PhotoImage.h"
#include "tests/personal/PictureSamples.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

std::string bytes(const QByteArray& a) {
    return a.toStdString();
}

// Answers the open dialog with a prepared path, or cancels with an empty one.
class ScriptedChooser : public PhotoFileChooser {
public:
    QString answer;
    int asked = 0;
    QString chooseFile(QWidget*) override {
        ++asked;
        return answer;
    }
};

// Rows in name order: 1 Alpha (JPEG), 2 Bravo (none), 3 Charlie (bitmap), 4 Delta (JPEG), then the
// contents of the failure table.
class Photos : public ::testing::Test {
protected:
    void SetUp() override {
        portrait = samples::jpeg(130, 130);
        wide = samples::jpeg(640, 480);
        bitmap = samples::bmp(48, 64);
        db.insert({
            RawSubscriber{.pid = 1, .name = "Alpha", .photo = bytes(portrait)},
            RawSubscriber{.pid = 2, .name = "Bravo"},
            RawSubscriber{.pid = 3, .name = "Charlie", .photo = bytes(bitmap)},
            RawSubscriber{.pid = 4, .name = "Delta", .photo = bytes(wide)},
            RawSubscriber{.pid = 5, .name = "E one byte", .photo = "B"},
            RawSubscriber{.pid = 6, .name = "F four bytes", .photo = "abcd"},
            RawSubscriber{.pid = 7, .name = "G bad bitmap", .photo = "BM" + std::string(60, '\x7F')},
            RawSubscriber{
                .pid = 8, .name = "H bad jpeg", .photo = std::string("\xFF\xD8\xFF\x00\x00\x00", 6)},
            RawSubscriber{
                .pid = 9, .name = "I bad icon", .photo = std::string("\x00\x00\x01\x00\x01\x00", 6)},
            RawSubscriber{.pid = 10,
                          .name = "J header first",
                          .photo = std::string("\x01\x00\x00\x01\x10\x00\x00\x00", 8) + bytes(bitmap)},
        });
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
        parts.createAll();
        w = GlFrameFull;
        ds = DataModule2->pFIBDataSet1;
        view = w->pDBImage1;
        auto owned = std::make_unique<ScriptedChooser>();
        chooser = owned.get();
        w->OD = std::move(owned);
    }
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }
    void moveToPid(int pid) {
        for (int r = 0; r < ds->rowCount(); ++r) {
            if (ds->value(r, ds->fieldByName("PID")).toInt() == pid) {
                ds->moveTo(r);
                return;
            }
        }
        FAIL() << "no row " << pid;
    }
    QString file(const std::string& name, const QByteArray& content) {
        const std::string path = (db.dir() / name).string();
        std::ofstream(path, std::ios::binary).write(content.constData(), content.size());
        return QString::fromStdString(path);
    }
    // Runs a handler as the window does; returns the texts of the boxes it showed.
    QStringList run(const std::function<void()>& handler) {
        ModalAnswerer answer("OK");
        runHandler(handler);
        QApplication::processEvents();
        QStringList texts;
        for (const auto& b : answer.boxes())
            texts << b.text;
        return texts;
    }
    QStringList attach(const QString& path) {
        chooser->answer = path;
        return run([this] { w->DBGridEh1Columns6EditButtons0Click(); });
    }
    // What the panel shows at its centre, painted for real.
    QRgb panelCentre() {
        const QImage shot = view->grab().toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2);
    }

    QByteArray portrait, wide, bitmap;
    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    PersonalParts parts;
    TGlFrameFull* w = nullptr;
    DbDataSet* ds = nullptr;
    TpDBImage* view = nullptr;
    ScriptedChooser* chooser = nullptr;
};

} // namespace

TEST_F(Photos, ThePanelHasItsSettingsAndFollowsTheCurrentRow) {
    EXPECT_EQ(view->objectName(), "pDBImage1");
    EXPECT_TRUE(view->Stretch());
    EXPECT_FALSE(view->TabStop());
    EXPECT_TRUE(view->AutoDisplay());
    EXPECT_TRUE(view->Center());
    EXPECT_EQ(view->geometry(), QRect(8, 68, 130, 130));
    EXPECT_EQ(view->contentsRect().size(), QSize(126, 126));
    EXPECT_EQ(w->SpeedButton2->toolTip(), QString::fromUtf8("Удалить фото"));

    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Jpeg);
    EXPECT_TRUE(view->PictureReady());
    EXPECT_EQ(view->Picture().size(), QSize(130, 130));
    EXPECT_NE(panelCentre(), view->Color().rgb());

    moveToPid(2); // no photo: blank in the background colour, not the placeholder
    EXPECT_FALSE(view->PictureReady());
    EXPECT_TRUE(view->Picture().isEmpty());
    EXPECT_TRUE(view->PictureReady());
    const QImage blank = view->grab().toImage();
    EXPECT_EQ(blank.pixel(63, 63), view->Color().rgb());
    EXPECT_EQ(blank.pixel(10, 64), view->Color().rgb());

    moveToPid(3);
    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Bitmap);
    moveToPid(4); // 640 x 480 stretched: bands above and below
    const QImage wideShot = view->grab().toImage();
    EXPECT_EQ(wideShot.pixel(64, 2 + 8), view->Color().rgb());
    EXPECT_GT(qRed(wideShot.pixel(2 + 20, 2 + 63)), 200);   // left half red
    EXPECT_GT(qBlue(wideShot.pixel(2 + 100, 2 + 63)), 200); // right half blue

    ds->edit(); // entering edit mode reloads
    EXPECT_FALSE(view->PictureReady());
    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Jpeg);
    ds->cancel();
}

TEST_F(Photos, ContentThatFailsShowsWhatTheFailureTableSays) {
    enum class Shows { Placeholder, Blank, Picture };
    struct Case {
        int pid;
        const char* error; // "" none; "JPEG error #" a prefix
        Shows shows;
    };
    const Case cases[] = {
        {5, "Stream read error", Shows::Placeholder},
        {6, "Stream read error", Shows::Placeholder},
        {7, "Bitmap image is not valid", Shows::Blank},
        {8, "JPEG error #", Shows::Placeholder},
        {9, "", Shows::Picture},
        {10, "", Shows::Placeholder},
    };
    for (const Case& c : cases) {
        moveToPid(c.pid);
        std::string error;
        try {
            view->loadPendingPicture();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.pid << ": " << error;
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.pid;
        }
        EXPECT_EQ(view->PictureReady(), c.shows != Shows::Placeholder) << c.pid;
        if (c.shows == Shows::Blank) {
            EXPECT_TRUE(view->Picture().isEmpty()) << c.pid;
        }
    }
    // The placeholder names the field.
    moveToPid(10);
    view->loadPendingPicture();
    EXPECT_FALSE(view->PictureReady());
}

TEST_F(Photos, DrawingErrorsAreReportedOnceAndARetryReportsAgain) {
    ModalAnswerer answer("OK");
    moveToPid(9); // passes the icon test, fails when drawn
    view->grab();
    view->grab();
    QApplication::processEvents();
    ASSERT_EQ(answer.boxes().size(), 1u);
    EXPECT_EQ(answer.boxes()[0].text, "Icon image is not valid");

    moveToPid(8); // the header fails when the panel loads it for painting
    view->grab();
    view->grab();
    QApplication::processEvents();
    ASSERT_EQ(answer.boxes().size(), 2u);
    EXPECT_TRUE(answer.boxes()[1].text.startsWith("JPEG error #"));
    EXPECT_FALSE(view->PictureReady());
    // Enter tries again and reports again.
    view->setTabStop(true);
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(answer.boxes().size(), 3u);
    EXPECT_TRUE(answer.boxes()[2].text.startsWith("JPEG error #"));
}

TEST_F(Photos, AttachStoresTheFilesBytesUnchangedAndCommits) {
    moveToPid(2);
    const QByteArray photo = samples::jpeg(120, 90);
    EXPECT_TRUE(attach(file("new.jpg", photo)).isEmpty());
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.photo(2), bytes(photo));
    EXPECT_EQ(view->Picture().size(), QSize(120, 90));

    // A bitmap named .jpg is stored unchanged and shown as a bitmap.
    const QByteArray bmp = samples::bmp(30, 20);
    EXPECT_TRUE(attach(file("really-a-bitmap.jpg", bmp)).isEmpty());
    EXPECT_EQ(db.photo(2), bytes(bmp));
    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Bitmap);

    // Content merely unrecognised is stored too.
    EXPECT_TRUE(attach(file("notes.jpg", "just some text")).isEmpty());
    EXPECT_EQ(db.photo(2), "just some text");
    EXPECT_FALSE(view->Picture().hasGraphic());

    // Cancelled: nothing changes.
    EXPECT_TRUE(attach(QString()).isEmpty());
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.photo(2), "just some text");
}

TEST_F(Photos, AZeroLengthFileStoresNoPhotoAndRemovingThenHasNothingToDo) {
    moveToPid(1);
    EXPECT_TRUE(attach(file("empty.jpg", QByteArray())).isEmpty());
    EXPECT_EQ(db.photo(1), std::nullopt);
    EXPECT_TRUE(view->Picture().isEmpty());
    EXPECT_EQ(run([this] { w->SpeedButton2Click(); }), QStringList{QString::fromUtf8("Удалять уже нечего.")});
}

TEST_F(Photos, ContentThatFailsToDecodeIsReportedAndTheRowIsLeftAsBefore) {
    moveToPid(1);
    struct Case {
        const char* name;
        QByteArray content;
        const char* error;
    };
    const Case cases[] = {
        {"one byte", QByteArray("B"), "Stream read error"},
        {"four bytes", QByteArray("abcd"), "Stream read error"},
        {"bad bitmap", QByteArray("BM") + QByteArray(60, '\x7F'), "Bitmap image is not valid"},
        {"bad jpeg header", QByteArray("\xFF\xD8\xFF\x00\x00\x00", 6), "JPEG error #"},
        {"bad icon", QByteArray("\x00\x00\x01\x00\x01\x00", 6), "Icon image is not valid"},
    };
    for (const Case& c : cases) {
        const QStringList boxes = attach(file("broken.jpg", c.content));
        ASSERT_EQ(boxes.size(), 1) << c.name;
        EXPECT_TRUE(boxes[0].startsWith(c.error)) << c.name << ": " << boxes[0].toStdString();
        EXPECT_EQ(ds->state(), DbDataSet::State::Browse) << c.name;
        EXPECT_EQ(db.photo(1), bytes(portrait)) << c.name;
    }
    // Moving on stores nothing either.
    moveToPid(2);
    EXPECT_EQ(db.photo(1), bytes(portrait));
    moveToPid(1);
    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Jpeg);

    // While another column is being edited, that edit stays pending and the photo unchanged.
    ds->edit();
    ds->fieldByName("FIO").setAsString("Alpha edited");
    ASSERT_EQ(attach(file("broken.jpg", "x")).size(), 1);
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    EXPECT_EQ(ds->fieldByName("FIO").asString(), "Alpha edited");
    EXPECT_EQ(ds->fieldByName("FOTO").asBytes(), portrait);
    ds->cancel();
}

TEST_F(Photos, AFileThatCannotBeOpenedLeavesTheRecordInEditModeUnchanged) {
    moveToPid(1);
    const QString missing = QString::fromStdString((db.dir() / "missing.jpg").string());
    const QStringList boxes = attach(missing);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    EXPECT_FALSE(ds->isModified());
    moveToPid(2);
    EXPECT_EQ(db.photo(1), bytes(portrait));
}

TEST_F(Photos, AttachWhileInsertingOrEditingAnotherColumnPostsThatToo) {
    ds->insert();
    ds->fieldByName("FIO").setAsString("Newcomer");
    const int pid = ds->fieldByName("PID").asInteger();
    EXPECT_TRUE(attach(file("a.jpg", portrait)).isEmpty());
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(
        db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'Newcomer' AND PID = " + std::to_string(pid)), 1);
    EXPECT_EQ(db.photo(pid), bytes(portrait));

    moveToPid(2);
    ds->edit();
    ds->fieldByName("POMETKI").setAsString("with photo");
    EXPECT_TRUE(attach(file("b.jpg", wide)).isEmpty());
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'with photo' AND PID = 2"), 1);
    EXPECT_EQ(db.photo(2), bytes(wide));
}

TEST_F(Photos, RemoveClearsThePhotoAndCommits) {
    moveToPid(3);
    EXPECT_TRUE(run([this] { w->SpeedButton2Click(); }).isEmpty());
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.photo(3), std::nullopt);
    EXPECT_TRUE(view->Picture().isEmpty());
    EXPECT_EQ(run([this] { w->SpeedButton2Click(); }), QStringList{QString::fromUtf8("Удалять уже нечего.")});
    // The minus button runs it.
    ModalAnswerer answer("OK");
    w->SpeedButton2->click();
    QApplication::processEvents();
    ASSERT_EQ(answer.boxes().size(), 1u);
    EXPECT_EQ(answer.boxes()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(answer.boxes()[0].title, QString::fromUtf8("ПТС.ZaRVIK"));
}

TEST_F(Photos, ThePhotoWindowKeepsItsCopyUntilThePanelIsClickedAgain) {
    EXPECT_EQ(Form3->size(), QSize(390, 390));
    EXPECT_EQ(Form3->Image1->geometry(), QRect(0, 0, 390, 390));
    moveToPid(4);
    w->show();
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_TRUE(Form3->Image1->picture().sameGraphic(view->Picture()));
    EXPECT_EQ(Form3->Image1->picture().image().size(), QSize(640, 480)); // the full-size picture
    const QImage shot = Form3->Image1->grab().toImage();
    EXPECT_GT(qRed(shot.pixel(20, 195)), 200);
    EXPECT_GT(qBlue(shot.pixel(370, 195)), 200);

    // Removing the photo or moving on leaves the window's copy alone.
    EXPECT_TRUE(run([this] { w->SpeedButton2Click(); }).isEmpty());
    moveToPid(1);
    EXPECT_EQ(Form3->Image1->picture().size(), QSize(640, 480));
    // No photo: the click does nothing.
    moveToPid(2);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(Form3->Image1->picture().size(), QSize(640, 480));
    // Unrecognised content: the window opens empty.
    moveToPid(10);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_FALSE(Form3->Image1->picture().hasGraphic());

    // Resizing refits; closing hides.
    moveToPid(1);
    QTest::mouseClick(view, Qt::LeftButton);
    Form3->resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(Form3->Image1->size(), QSize(600, 300));
    Form3->close();
    EXPECT_FALSE(Form3->isVisible());
}

TEST_F(Photos, PasteCutAndEscapeGoThroughTheFieldLink) {
    view->setTabStop(true);
    moveToPid(2);
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(image);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Bitmap);
    ds->post(); // the write-back stores a Windows bitmap file
    const auto stored = db.photo(2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->substr(0, 2), "BM");

    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier); // cut: the field is cleared on store
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    QTest::keyClick(view, Qt::Key_Escape); // reset: the cut is forgotten
    EXPECT_EQ(view->Picture().kind(), Picture::Kind::Bitmap);
    ds->post();
    EXPECT_TRUE(db.photo(2));

    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    ds->post();
    EXPECT_EQ(db.photo(2), std::nullopt);

    view->setReadOnly(true);
    moveToPid(1);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
}

TEST_F(Photos, LosingTheFocusWritesAPendingPasteIntoTheField) {
    view->setTabStop(true);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    moveToPid(2);
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QGuiApplication::clipboard()->setImage(image);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(ds->fieldByName("FOTO").isNull()); // held by the view until it lets go
    w->Edit1->setFocus();
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    EXPECT_TRUE(ds->fieldByName("FOTO").asBytes().startsWith("BM"));
    ds->cancel();
}

TEST_F(Photos, KeysQueuedWhileTheGridMovesDecodeOnlyTheRowThatStays) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->DBGridEh1->setFocus();
    QApplication::processEvents();
    const int before = view->loadCount();
    for (int i = 0; i < 3; ++i)
        QApplication::postEvent(w->DBGridEh1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_EQ(view->loadCount() - before, 1);
    EXPECT_EQ(view->Picture().size(), QSize(640, 480)); // Delta's
}
