// The photo actions through the real windows on a display with a window manager: the real file
// dialog answered by typing a path with xdotool, mouse clicks on the panel and the minus button,
// screen grabs of what is painted. Run through tests/support/with-xvfb.sh.
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "personal/DBImages.h"
#include "personal/Form3.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "personal/PhotoImage.h"
#include "tests/pictures/PictureSamples.h"
#include "tests/support/StreamEnd.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

namespace {

void xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

void clickAt(QWidget* w, QPoint local) {
    const QPoint p = w->mapToGlobal(local);
    xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    QTest::qWait(100);
    xdotool({"click", "1"});
}

// What the X server shows of a widget.
QImage onScreen(QWidget* w) {
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    return w->screen()->grabWindow(0, p.x(), p.y(), w->width(), w->height()).toImage();
}

bool redLeftBlueRight(const QImage& shot, int y) {
    const QRgb left = shot.pixel(shot.width() / 5, y);
    const QRgb right = shot.pixel(shot.width() * 4 / 5, y);
    return qRed(left) > 180 && qBlue(left) < 90 && qBlue(right) > 180 && qRed(right) < 90;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace

TEST(PhotosX11, AttachThroughTheRealDialogViewAndRemove) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs a display and xdotool; run through tests/support/with-xvfb.sh";
    testsupport::TestDatabase db;
    db.insert({testsupport::RawSubscriber{.pid = 1, .name = "Alpha"}});
    const QByteArray photo = samples::jpeg(160, 120);
    const std::string path = (db.dir() / "portrait.jpg").string();
    std::ofstream(path, std::ios::binary).write(photo.constData(), photo.size());
    testsupport::ScopedCurrentDir cd(db.dir());
    ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
    PersonalParts parts;
    parts.createAll();
    testsupport::finishStream(*DataModule2->pFIBDataSet1);
    TGlFrameFull* w = GlFrameFull;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    // The open dialog: once it is active, type the file's path and press Return.
    bool typed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (typed || !dialog || QApplication::activeWindow() != dialog)
            return;
        typed = true;
        EXPECT_EQ(dialog->selectedNameFilter(), "All (*.jpg *.jpeg)");
        EXPECT_EQ(dialog->nameFilters().size(), 3);
        QTest::qWait(300);
        xdotool({"type", "--delay", "20", QString::fromStdString(path)});
        QTest::qWait(300);
        xdotool({"key", "Return"});
    });
    answer.start(50);
    emit w->DBGridEh1->columnByFieldName("FOT")->buttonClicked();
    answer.stop();
    ASSERT_TRUE(typed);
    EXPECT_EQ(DataModule2->pFIBDataSet1->state(), DbDataSet::State::Browse);
    EXPECT_EQ(db.photo(1), photo.toStdString());
    EXPECT_EQ(QDir::currentPath().toStdString(), db.dir().string()); // the dialog left it alone

    // The panel shows it: red on the left, blue on the right.
    EXPECT_TRUE(waitFor([&] { return redLeftBlueRight(onScreen(w->pDBImage1), 65); }));

    // A click on the panel opens the photo window with the picture enlarged.
    clickAt(w->pDBImage1, QPoint(65, 65));
    ASSERT_TRUE(waitFor([&] { return Form3->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form3));
    EXPECT_TRUE(waitFor([&] { return redLeftBlueRight(onScreen(Form3->Image1), 195); }));
    EXPECT_EQ(Form3->Image1->picture().size(), QSize(160, 120));

    // The minus button removes it; the photo window keeps its copy.
    QApplication::setActiveWindow(w);
    w->activateWindow();
    QTest::qWait(200);
    clickAt(w->SpeedButton2, QPoint(11, 6));
    EXPECT_TRUE(waitFor([&] { return !db.photo(1).has_value(); }));
    EXPECT_TRUE(waitFor([&] {
        const QImage shot = onScreen(w->pDBImage1);
        return shot.pixel(65, 65) == w->pDBImage1->Color().rgb();
    }));
    EXPECT_EQ(Form3->Image1->picture().size(), QSize(160, 120));
    parts.destroyAll();
}
