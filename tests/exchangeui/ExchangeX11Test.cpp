// Import through the real windows on a display with a window manager: a right click on the grid, the menu,
// the real file dialog typed into with xdotool, the import dialog and the summary box answered with Return;
// the rows are then read back from the database file. Run through tests/support/with-xvfb.sh.
#include "data/DataModule2.h"
#include "dataset/DbDataSet.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "exchangeui/DirectoryExchange.h"
#include "exchangeui/ImportDialog.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace {

void xdotool(const QStringList& args) {
    QProcess::execute(QStringLiteral("xdotool"), args);
}

} // namespace

TEST(ExchangeX11, ImportThroughTheContextMenu) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs a display and xdotool; run through tests/support/with-xvfb.sh";
    testsupport::TestDatabase db;
    db.insert(
        {testsupport::RawSubscriber{.pid = 1, .phone = "11111", .name = testsupport::cp1251("Иванов И.И.")}});
    const std::string path = (db.dir() / "office.csv").string();
    std::ofstream(path, std::ios::binary)
        << testsupport::cp1251("ФИО;Телефон;Адрес\r\n"
                               "Сидоров С.С.;30000;ул. Ленина, д. 3, кв. 12\r\n"
                               "Орлов О.О.;32222;Мира 5-1\r\n");
    testsupport::ScopedCurrentDir cd(db.dir());
    ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
    PersonalParts parts;
    parts.createAll();
    TGlFrameFull* w = GlFrameFull;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    // Each modal window as it becomes active: the file dialog gets the path, the rest Return.
    QStringList seen;
    QPointer<QWidget> answered;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered || QApplication::activeWindow() != modal)
            return;
        answered = modal;
        seen << modal->metaObject()->className();
        QTest::qWait(300);
        if (qobject_cast<QFileDialog*>(modal)) {
            xdotool({"type", "--delay", "20", QString::fromStdString(path)});
            QTest::qWait(300);
        }
        xdotool({"key", "Return"});
    });
    answer.start(50);

    // The right button on the grid, then the first item.
    const QPoint at = w->DBGridEh1->viewport()->mapToGlobal(QPoint(60, 30));
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(100);
    xdotool({"click", "3"});
    QMenu* menu = parts.exchange()->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));
    QTest::qWait(200);
    xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return db.queryInt("SELECT COUNT(*) FROM TSPR") == 3; }, 30000))
        << seen.join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 10000));
    answer.stop();
    EXPECT_EQ(seen, QStringList({"QFileDialog", "ImportDialog", "QMessageBox"}));
    EXPECT_EQ(
        db.queryInt(
            "SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '30000' AND N_DOMA = '3' AND N_KVARTIRI = '12'"),
        1);
    EXPECT_EQ(
        db.queryInt(
            "SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '32222' AND N_DOMA = '5' AND N_KVARTIRI = '1'"),
        1);
    DataModule2->pFIBDataSet1->fetchAll();
    EXPECT_EQ(DataModule2->pFIBDataSet1->rowCount(), 3);
    parts.destroyAll();
}
