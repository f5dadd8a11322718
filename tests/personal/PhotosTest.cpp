/*
 * Tests the photo panel of the main window and the photo window it opens. The database holds
 * twelve subscribers whose photo column has valid pictures, no picture, or damaged contents. The
 * fixture builds the program as at start and replaces the window's file chooser with a scripted
 * one, so an attach reads a file the test wrote into the database directory. Tests run the grid's
 * attach handler, the remove button, clipboard keys, mouse clicks and grid movement. They check
 * the stored bytes, the data set's state, the picture kind and size, painted pixels, and the
 * message boxes shown.
 */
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
#include "tests/pictures/PictureSamples.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/QtWarnings.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// Converts a byte array to a std::string so it can fill RawSubscriber photos and be compared with
// db.photo results.
std::string bytes(const QByteArray& a) {
    return a.toStdString();
}

// A 130 x 130 bitmap cut in half: Qt's reader alone would show the missing rows from stale memory.
QByteArray cutBitmap() {
    // Keeping the first half of the encoded bytes leaves the file header and palette whole and
    // cuts the pixel rows short.
    const QByteArray whole = samples::encoded(samples::halves(130, 130, QImage::Format_Indexed8), "BMP");
    return whole.left(whole.size() / 2);
}

// An icon whose first entry's offset lies far beyond the content.
QByteArray farIcon() {
    QByteArray icon = samples::ico(16);
    // Offset 18 is the 6-byte icon header plus 12 bytes into the first 16-byte directory entry,
    // where that entry's data offset is kept. The replacement overwrites those four bytes.
    icon.replace(18, 4, QByteArray("\x61\x61\x2D\x69", 4));
    return icon;
}

// Answers the open dialog with a prepared path, or cancels with an empty one.
class ScriptedChooser : public PhotoFileChooser {
public:
    // The path returned on each call. An empty string stands for a cancelled dialog.
    QString answer;
    // Counts calls, so a test can check that the dialog was asked exactly once.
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
        // The samples are built first because the rows below embed their bytes, and tests later
        // compare stored photos against them.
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
            RawSubscriber{.pid = 11, .name = "K bitmap cut in half", .photo = bytes(cutBitmap())},
            RawSubscriber{.pid = 12, .name = "L icon pointing away", .photo = bytes(farIcon())},
        });
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
        parts.createAll();
        testsupport::finishStream(*DataModule2->pFIBDataSet1);
        w = GlFrameFull;
        ds = DataModule2->pFIBDataSet1;
        view = w->pDBImage1;
        // The window takes ownership of the chooser through OD and destroys it with the parts. The
        // fixture keeps only a raw pointer, to set answers.
        auto owned = std::make_unique<ScriptedChooser>();
        chooser = owned.get();
        w->OD = std::move(owned);
    }
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }
    // Linear search over the data set's rows for the PID, then moves the cursor there. FAIL()
    // returns only from this helper, so the calling test goes on at the old row.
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
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any handler reads it.
        std::ofstream(path, std::ios::binary).write(content.constData(), content.size());
        return QString::fromStdString(path);
    }
    // Runs a handler as the window does; returns the texts of the boxes it showed.
    QStringList run(const std::function<void()>& handler) {
        // The answerer exists before the handler runs, so every box it opens is answered OK and
        // recorded. The processEvents call below also catches boxes opened from queued events
        // before the answerer goes out of scope.
        ModalAnswerer answer("OK");
        runHandler(handler);
        QApplication::processEvents();
        QStringList texts;
        for (const auto& b : answer.boxes())
            texts << b.text;
        return texts;
    }
    QStringList attach(const QString& path) {
        // Sets the next dialog answer, then runs the grid column's edit-button handler, which asks
        // the chooser for a file.
        chooser->answer = path;
        return run([this] { w->DBGridEh1Columns6EditButtons0Click(); });
    }
    // What the panel shows at its centre, painted for real.
    QRgb panelCentre() {
        // Grabbing paints the widget, so this reads what was drawn, not the stored picture.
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
    // The 130 by 130 frame leaves a 126 by 126 contents area, which is a 2-pixel border on each
    // side. The pixel offsets of 2 below come from this border.
    EXPECT_EQ(view->geometry(), QRect(8, 68, 130, 130));
    EXPECT_EQ(view->contentsRect().size(), QSize(126, 126));
    EXPECT_EQ(w->SpeedButton2->toolTip(), QString::fromUtf8("Удалить фото"));

    EXPECT_EQ(view->Picture().kind(), PictureKind::Jpeg);
    EXPECT_TRUE(view->PictureReady());
    EXPECT_EQ(view->Picture().size(), QSize(130, 130));
    // A picture is painted over the centre, so the centre pixel differs from the background
    // colour.
    EXPECT_NE(panelCentre(), view->Color().rgb());

    moveToPid(2); // no photo: blank in the background colour, not the placeholder
    // Moving to a row only marks the picture as pending. Reading Picture() performs the load,
    // which is why PictureReady turns true between these two checks.
    EXPECT_FALSE(view->PictureReady());
    EXPECT_TRUE(view->Picture().isEmpty());
    EXPECT_TRUE(view->PictureReady());
    const QImage blank = view->grab().toImage();
    EXPECT_EQ(blank.pixel(63, 63), view->Color().rgb());
    EXPECT_EQ(blank.pixel(10, 64), view->Color().rgb());

    moveToPid(3);
    EXPECT_EQ(view->Picture().kind(), PictureKind::Bitmap);
    // Example: 640 by 480 fitted into 126 by 126 keeps its shape at about 126 by 94.5. That leaves
    // bands about 16 pixels high above and below, so y = 2 + 8 lies in the top band.
    moveToPid(4); // 640 x 480 stretched: bands above and below
    const QImage wideShot = view->grab().toImage();
    EXPECT_EQ(wideShot.pixel(64, 2 + 8), view->Color().rgb());
    EXPECT_GT(qRed(wideShot.pixel(2 + 20, 2 + 63)), 200);   // left half red
    EXPECT_GT(qBlue(wideShot.pixel(2 + 100, 2 + 63)), 200); // right half blue

    // Entering edit mode marks the picture pending again, so it is read anew from the field.
    ds->edit(); // entering edit mode reloads
    EXPECT_FALSE(view->PictureReady());
    EXPECT_EQ(view->Picture().kind(), PictureKind::Jpeg);
    ds->cancel();
}

TEST_F(Photos, ContentThatFailsShowsWhatTheFailureTableSays) {
    enum class Shows { Placeholder, Blank, Picture };
    struct Case {
        int pid;
        // An empty error means no exception is expected, and any other text is a prefix.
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
        {11, "Bitmap image is not valid", Shows::Blank},
        {12, "", Shows::Picture}, // an icon fails when drawn
    };
    for (const Case& c : cases) {
        moveToPid(c.pid);
        std::string error;
        try {
            view->loadPendingPicture();
        } catch (const std::exception& e) {
            error = e.what();
        }
        // rfind with position 0 tests for a prefix. An empty prefix always matches, so the branch
        // below requires the error itself to be empty.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.pid << ": " << error;
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.pid;
        }
        // Placeholder leaves the picture not ready; Blank and Picture are both ready, and only
        // Blank has an empty picture.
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

// Two grabs of the same row give one box, so a drawing error is reported once per load. QtWarnings
// records anything Qt would print; the check after the loop requires that to be nothing.
TEST_F(Photos, DrawingErrorsAreReportedOnceAndARetryReportsAgain) {
    ModalAnswerer answer("OK");
    QtWarnings warnings;
    // Both pass the icon test and fail when drawn; Qt never sees where the second one points.
    for (int pid : {9, 12}) {
        const std::size_t before = answer.boxes().size();
        moveToPid(pid);
        view->grab();
        view->grab();
        QApplication::processEvents();
        ASSERT_EQ(answer.boxes().size(), before + 1) << pid;
        EXPECT_EQ(answer.boxes().back().text, "Icon image is not valid") << pid;
    }
    EXPECT_EQ(warnings.text(), "");

    // Pid 8 fails already while loading for the paint, so after both grabs its picture stays not
    // ready.
    moveToPid(8); // the header fails when the panel loads it for painting
    view->grab();
    view->grab();
    QApplication::processEvents();
    ASSERT_EQ(answer.boxes().size(), 3u);
    EXPECT_TRUE(answer.boxes()[2].text.startsWith("JPEG error #"));
    EXPECT_FALSE(view->PictureReady());
    // Enter tries again and reports again.
    view->setTabStop(true);
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(answer.boxes().size(), 4u);
    EXPECT_TRUE(answer.boxes()[3].text.startsWith("JPEG error #"));
}

TEST_F(Photos, AttachStoresTheFilesBytesUnchangedAndCommits) {
    moveToPid(2);
    const QByteArray photo = samples::jpeg(120, 90);
    // An empty result means no box was shown. Browse afterwards shows the record was posted, and
    // the stored bytes equal the file's.
    EXPECT_TRUE(attach(file("new.jpg", photo)).isEmpty());
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.photo(2), bytes(photo));
    EXPECT_EQ(view->Picture().size(), QSize(120, 90));

    // A bitmap named .jpg is stored unchanged and shown as a bitmap.
    const QByteArray bmp = samples::bmp(30, 20);
    // The kind comes from the content, not from the .jpg name.
    EXPECT_TRUE(attach(file("really-a-bitmap.jpg", bmp)).isEmpty());
    EXPECT_EQ(db.photo(2), bytes(bmp));
    EXPECT_EQ(view->Picture().kind(), PictureKind::Bitmap);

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
    // An empty file leaves the column null rather than storing zero bytes, so a remove afterwards
    // only says there is nothing left to delete.
    EXPECT_TRUE(attach(file("empty.jpg", QByteArray())).isEmpty());
    EXPECT_EQ(db.photo(1), std::nullopt);
    EXPECT_TRUE(view->Picture().isEmpty());
    EXPECT_EQ(run([this] { w->SpeedButton2Click(); }), QStringList{QString::fromUtf8("Удалять уже нечего.")});
}

// Each damaged file gives exactly one box with the matching error prefix. The record returns to
// Browse and keeps the original portrait, and QtWarnings confirms Qt printed nothing.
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
        {"jpeg cut inside the header", samples::jpeg(64, 48).left(30), "JPEG error #"},
        {"bitmap cut inside the palette", cutBitmap().left(14 + 40 + 100), "Bitmap image is not valid"},
        {"bitmap cut inside the pixels", cutBitmap(), "Bitmap image is not valid"},
        {"icon cut inside the pixels", samples::ico(32).left(600), "Icon image is not valid"},
        {"icon pointing away", farIcon(), "Icon image is not valid"},
    };
    QtWarnings warnings;
    for (const Case& c : cases) {
        const QStringList boxes = attach(file("broken.jpg", c.content));
        ASSERT_EQ(boxes.size(), 1) << c.name;
        EXPECT_TRUE(boxes[0].startsWith(c.error)) << c.name << ": " << boxes[0].toStdString();
        EXPECT_EQ(ds->state(), DbDataSet::State::Browse) << c.name;
        EXPECT_EQ(db.photo(1), bytes(portrait)) << c.name;
    }
    EXPECT_EQ(warnings.text(), "");
    // Moving on stores nothing either.
    moveToPid(2);
    EXPECT_EQ(db.photo(1), bytes(portrait));
    moveToPid(1);
    EXPECT_EQ(view->Picture().kind(), PictureKind::Jpeg);

    // While another column is being edited, that edit stays pending and the photo unchanged.
    ds->edit();
    ds->fieldByName("FIO").setAsString("Alpha edited");
    ASSERT_EQ(attach(file("broken.jpg", "x")).size(), 1);
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    EXPECT_EQ(ds->fieldByName("FIO").asString(), "Alpha edited");
    EXPECT_EQ(ds->fieldByName("FOTO").asBytes(), portrait);
    ds->cancel();
}

// Unlike a decode failure, an open failure leaves the record in Edit but unmodified. Moving away
// then stores nothing.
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

TEST_F(Photos, FilesThatAreNoRegularFilesOrTooLargeAreRefusedWithoutWaitingAndRightOnesAreRead) {
    namespace fs = std::filesystem;
    const fs::path dir = db.dir();
    // Each special path ends in .jpg, so only its file type can tell it apart: a FIFO, a link to a
    // device, a directory, and a sparse file of 257 MB that writes no blocks.
    ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.jpg");
    fs::create_directory(dir / "folder.jpg");
    { std::ofstream(dir / "sparse.jpg", std::ios::binary) << "\xFF\xD8\xFF"; }
    // 257 * 1024 * 1024 bytes is one unit over the 256 MB limit named in the message, so the size
    // alone is refused.
    fs::resize_file(dir / "sparse.jpg", 257LL * 1024 * 1024); // no blocks written
    // The Cyrillic name checks that a non-ASCII path is opened and stored. It is the only case
    // expected to succeed.
    const QString cyrillic =
        QString::fromStdString((dir / "").string()) + QString::fromUtf8("Фото Иванова.jpg");
    const QByteArray photo = samples::jpeg(80, 60);
    {
        QFile f(cyrillic);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photo);
    }
    const auto path = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
    const auto cannotOpen = [&](const char* name, const char* reason) {
        return QStringLiteral("Cannot open file \"%1\". %2").arg(path(name), QString::fromUtf8(reason));
    };
    struct Case {
        QString path;
        QString message; // empty: stored
    };
    const Case cases[] = {
        {path("fifo.jpg"), cannotOpen("fifo.jpg", "Это канал (FIFO), а не обычный файл.")},
        {path("zero.jpg"), cannotOpen("zero.jpg", "Это устройство, а не обычный файл.")},
        {path("folder.jpg"), cannotOpen("folder.jpg", "Is a directory")},
        {path("sparse.jpg"),
         QString::fromUtf8("Файл «%1» слишком велик для фото: 257 МБ, можно не больше 256 МБ.")
             .arg(path("sparse.jpg"))},
        {cyrillic, {}},
    };
    QtWarnings warnings;
    for (const Case& c : cases) {
        moveToPid(1);
        const QStringList boxes = attach(c.path);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
            EXPECT_EQ(db.photo(1), bytes(photo));
            EXPECT_EQ(view->Picture().size(), QSize(80, 60));
            continue;
        }
        ASSERT_EQ(boxes.size(), 1) << c.path.toStdString();
        EXPECT_EQ(boxes[0], c.message);
        // as for a file that cannot be opened: the record stays in edit mode, unchanged
        EXPECT_EQ(ds->state(), DbDataSet::State::Edit) << c.path.toStdString();
        EXPECT_FALSE(ds->isModified()) << c.path.toStdString();
        // Cancelling ends the edit each refused case leaves open, so the next case starts from
        // Browse and the portrait is still stored.
        ds->cancel();
        EXPECT_EQ(db.photo(1), bytes(portrait)) << c.path.toStdString();
    }
    EXPECT_EQ(warnings.text(), "");
}

TEST_F(Photos, PicturesOfEverySizeAttachAndShowInThePanelAndThePhotoWindow) {
    struct Case {
        const char* name;
        QByteArray content;
        QSize size;
    };
    // The large case checks that a 9000 by 8000 picture still decodes and scales into both views
    // without Qt warnings.
    const Case cases[] = {
        {"small", samples::jpeg(120, 90), {120, 90}},
        {"9000 x 8000, 441 KB from a camera", samples::largeJpeg(9000, 8000), {9000, 8000}},
    };
    w->show();
    QtWarnings warnings;
    for (const Case& c : cases) {
        moveToPid(2);
        EXPECT_TRUE(attach(file("photo.jpg", c.content)).isEmpty()) << c.name;
        EXPECT_EQ(db.photo(2), bytes(c.content)) << c.name;
        EXPECT_EQ(view->Picture().size(), c.size) << c.name;
        // left half red, right half blue, in the panel (2-pixel border) and in the photo window
        const QImage panel = view->grab().toImage();
        EXPECT_GT(qRed(panel.pixel(2 + 20, 2 + 63)), 200) << c.name;
        EXPECT_GT(qBlue(panel.pixel(2 + 100, 2 + 63)), 200) << c.name;
        // A click on the panel opens the photo window with the current picture. The sample points
        // there lie in the left and right halves of the 390-pixel-wide image.
        QTest::mouseClick(view, Qt::LeftButton);
        ASSERT_TRUE(Form3->isVisible()) << c.name;
        const QImage shown = Form3->Image1->grab().toImage();
        EXPECT_GT(qRed(shown.pixel(40, 195)), 200) << c.name;
        EXPECT_GT(qBlue(shown.pixel(350, 195)), 200) << c.name;
        Form3->close();
    }
    QApplication::processEvents();
    EXPECT_EQ(warnings.text(), "");
}

TEST_F(Photos, AttachWhileInsertingOrEditingAnotherColumnPostsThatToo) {
    // The insert and the new name are still unposted when the photo is attached. The attach posts
    // them together, so the new row holds both the name and the photo.
    ds->insert();
    ds->fieldByName("FIO").setAsString("Newcomer");
    const int pid = ds->fieldByName("PID").asInteger();
    EXPECT_TRUE(attach(file("a.jpg", portrait)).isEmpty());
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(
        db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = 'Newcomer' AND PID = " + std::to_string(pid)), 1);
    EXPECT_EQ(db.photo(pid), bytes(portrait));

    moveToPid(2);
    // The same holds for an edit: the notes change is committed along with the new photo.
    ds->edit();
    ds->fieldByName("POMETKI").setAsString("with photo");
    EXPECT_TRUE(attach(file("b.jpg", wide)).isEmpty());
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE POMETKI = 'with photo' AND PID = 2"), 1);
    EXPECT_EQ(db.photo(2), bytes(wide));
}

TEST_F(Photos, RemoveClearsThePhotoAndCommits) {
    moveToPid(3);
    // Removing clears the column to null and posts. A second remove finds nothing and shows the
    // notice.
    EXPECT_TRUE(run([this] { w->SpeedButton2Click(); }).isEmpty());
    EXPECT_EQ(ds->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.photo(3), std::nullopt);
    EXPECT_TRUE(view->Picture().isEmpty());
    EXPECT_EQ(run([this] { w->SpeedButton2Click(); }), QStringList{QString::fromUtf8("Удалять уже нечего.")});
    // The minus button runs it.
    ModalAnswerer answer("OK");
    // Clicking the button runs the same handler. The check confirms its notice has no icon and
    // uses the application title.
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
    // The window shares the panel's graphic and shows it at full size, not at the panel's scaled
    // size.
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
    // Resizing the window refits the image to the window's new size; close only hides the window.
    Form3->resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(Form3->Image1->size(), QSize(600, 300));
    Form3->close();
    EXPECT_FALSE(Form3->isVisible());
}

TEST_F(Photos, PasteCutAndEscapeGoThroughTheFieldLink) {
    // Keys reach the panel only with a tab stop. Ctrl+V takes the clipboard image and puts the
    // data set into Edit.
    view->setTabStop(true);
    moveToPid(2);
    QImage image(10, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(image);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    EXPECT_EQ(view->Picture().kind(), PictureKind::Bitmap);
    // Posting writes the pasted image back as a bitmap file, so the stored bytes start with "BM".
    ds->post(); // the write-back stores a Windows bitmap file
    const auto stored = db.photo(2);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->substr(0, 2), "BM");

    // Ctrl+X marks the field to be cleared on store, Escape drops that mark, and a later Ctrl+X
    // with a post stores null.
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier); // cut: the field is cleared on store
    EXPECT_EQ(ds->state(), DbDataSet::State::Edit);
    QTest::keyClick(view, Qt::Key_Escape); // reset: the cut is forgotten
    EXPECT_EQ(view->Picture().kind(), PictureKind::Bitmap);
    ds->post();
    EXPECT_TRUE(db.photo(2));

    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    ds->post();
    EXPECT_EQ(db.photo(2), std::nullopt);

    // A read-only panel ignores the paste, so the row stays in Browse.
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
    // Right after the paste the view still holds the image and the field is still null. Moving the
    // focus away writes the bitmap bytes into the field, with the record left in Edit.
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
    // All three Down keys are queued before any is handled, so the grid ends on row 3 (Delta). The
    // panel is loaded only once, for that row, rather than once per row passed.
    for (int i = 0; i < 3; ++i)
        QApplication::postEvent(w->DBGridEh1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QApplication::processEvents();
    // A second pass runs whatever the first one posted before loadCount is read.
    QApplication::processEvents();
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_EQ(view->loadCount() - before, 1);
    EXPECT_EQ(view->Picture().size(), QSize(640, 480)); // Delta's
}
