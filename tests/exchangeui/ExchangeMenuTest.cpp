// The grid's context menu in both programs over a real data module: import through the dialog, export of what
// is listed, the printed book; everything read back from the database file or the written file.
#include "data/DataModule2.h"
#include "dataset/Cp1251.h"
#include "dataset/DbDataSet.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "district/DistrictProgram.h"
#include "district/GlFrame.h"
#include "exchange/PhoneBook.h"
#include "exchangeui/DirectoryExchange.h"
#include "exchangeui/ImportDialog.h"
#include "personal/GlFrameFull.h"
#include "personal/PersonalProgram.h"
#include "tests/support/GuiHelpers.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::writeFile;

// Runs an external program that writes the PDF's text to standard output ("-"). If it fails to
// finish within 60 s, or cannot start, the result is empty, so the find checks fail instead of
// hanging.
std::string pdfText(const fs::path& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf.string()), QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    return p.readAllStandardOutput().toStdString();
}

template <typename Parts> class ExchangeWindow : public ::testing::Test {
protected:
    // Two subscribers are stored with CP1251 text. The parts are created only after the current
    // directory is the database's directory and the title is set.
    void SetUp() override {
        db.insert({
            RawSubscriber{
                .pid = 1, .phone = "21012", .name = cp1251("Иванов И.И."), .street = cp1251("Ленина")},
            RawSubscriber{
                .pid = 2, .phone = "21345", .name = cp1251("Петрова А.В."), .street = cp1251("Мира")},
        });
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
        parts.createAll();
        // The data module's dataset is kept so the import test can check that it was re-queried.
        ds = DataModule2->pFIBDataSet1;
        exchange = parts.exchange();
    }
    void TearDown() override {
        // Parts are destroyed before the current directory is restored, the reverse of SetUp.
        parts.destroyAll();
        cd.reset();
    }
    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    Parts parts;
    DbDataSet* ds = nullptr;
    DirectoryExchange* exchange = nullptr;
};

using PersonalExchange = ExchangeWindow<PersonalParts>;
using DistrictExchange = ExchangeWindow<DistrictParts>;

// Holds the calling thread until `released`; the bound keeps a fault from hanging the suite.
bool holdUntil(const std::atomic<bool>& released) {
    // The wait is bounded at 20000 sleeps of 1 ms, about 20 s. The result tells whether the
    // release was seen; false means the wait timed out.
    for (int i = 0; i < 20000 && !released.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return released.load();
}

// An A4 PDF printer that tells which thread painted on it, and lets a test hold the painting at the end of
// its first page.
class WatchedPrinter : public QPrinter {
public:
    explicit WatchedPrinter(const fs::path& pdf)
        : QPrinter(QPrinter::HighResolution) {
        setOutputFormat(QPrinter::PdfFormat);
        setPageSize(QPageSize(QPageSize::A4));
        setOutputFileName(QString::fromStdString(pdf.string()));
    }
    bool newPage() override {
        // newPage is called between pages, so newPages + 1 is the page count. Only the first call
        // records the thread and runs the hook, which therefore holds the painting once page 1 is
        // complete.
        if (newPages++ == 0) {
            paintedOn = QThread::currentThread();
            if (atFirstNewPage)
                atFirstNewPage();
        }
        return QPrinter::newPage();
    }
    std::function<void()> atFirstNewPage; // runs on the painting thread
    int newPages = 0;
    QThread* paintedOn = nullptr;
};

// A directory whose book runs to a few dozen pages; the first entry is "Волков 6", the last "Яковлев 1499".
class PrintedBook : public ::testing::Test {
protected:
    void SetUp() override {
        const char* const surnames[] = {"Волков", "Иванов", "Кузнецов", "Петров", "Смирнов", "Яковлев"};
        std::vector<RawSubscriber> rows;
        // Surnames cycle by pid % 6. Pid 6 gives index 0, "Волков 6", pid 1 gives "Иванов 1", and
        // pid 1499 (1499 % 6 = 5) gives "Яковлев 1499".
        for (int pid = 1; pid <= 1500; ++pid)
            rows.push_back(RawSubscriber{.pid = pid,
                                         .phone = std::to_string(20000 + pid),
                                         .name = cp1251(surnames[pid % 6] + (" " + std::to_string(pid))),
                                         .street = cp1251("Ленина")});
        db.insert(rows);
        cd = std::make_unique<testsupport::ScopedCurrentDir>(db.dir());
        ApplicationTitle::set(QString::fromUtf8("ПТС.ZaRVIK"));
        parts.createAll();
        exchange = parts.exchange();
    }
    void TearDown() override {
        parts.destroyAll();
        cd.reset();
    }
    // Prints to a PDF file through the grid's action; returns its pages.
    int printToPdf(const fs::path& pdf) {
        int pages = 0;
        // The preview is replaced by painting straight into a WatchedPrinter. pages stays 0 if the
        // action never calls the shower.
        exchange->setPreviewShower([&](const std::function<void(QPrinter&)>& paint) {
            WatchedPrinter printer(pdf);
            paint(printer);
            pages = printer.newPages + 1;
        });
        exchange->printAction()->trigger();
        return pages;
    }
    testsupport::TestDatabase db;
    std::unique_ptr<testsupport::ScopedCurrentDir> cd;
    PersonalParts parts;
    DirectoryExchange* exchange = nullptr;
};

} // namespace

TEST_F(PersonalExchange, ContextMenuOpensFromTheMouseTheMenuKeyAndShiftF10) {
    DbGrid* grid = GlFrameFull->DBGridEh1;
    GlFrameFull->show();
    grid->setFocus();
    QApplication::processEvents();
    QMenu* menu = exchange->menu();
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    // The menu must list exactly these three actions in this order, and printing must also answer
    // Ctrl+P.
    EXPECT_EQ(texts, QStringList({"Импорт…", "Экспорт…", "Печать…"}));
    EXPECT_EQ(exchange->printAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // The event is sent synchronously to the viewport, so the menu must already be visible when
    // sendEvent returns.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            grid->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid->viewport(), &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(grid, key, modifiers);
        EXPECT_TRUE(menu->isVisible()) << key;
        menu->hide();
    }
    // The search boxes keep their own menu.
    GlFrameFull->Edit1->setFocus();
    // With focus in the search box, Shift+F10 goes to that box and must not open the grid's menu.
    QApplication::processEvents();
    QTest::keyClick(GlFrameFull->Edit1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(PersonalExchange, ImportShowsWhatWillHappenThenStoresAndRequeries) {
    const fs::path file = db.dir() / "office.csv";
    // Four rows: a phone already stored, a new row with an address to split and Работа set, a
    // 32-character name, and a new row in the "street house-flat" shape. The file is CP1251 with
    // ";" and a header, which the dialog must detect.
    writeFile(file, cp1251("ФИО;Телефон;Адрес;Работа\r\n"
                           "Иванов И.И.;21012;;\r\n" // already there
                           "Сидоров С.С.;30000;ул. Ленина, д. 3, кв. 12;1\r\n"
                           "Кузнецова Мария Петровна Длинная;31111;;\r\n" // too long a name
                           "Орлов;32222;Садовая 5-1;\r\n"));
    exchange->setFileChooser([&](DirectoryExchange::FileQuestion q, QString*) {
        return q == DirectoryExchange::FileQuestion::Import
                   ? QString::fromStdString(file.string())
                   : QString::fromStdString((db.dir() / "rejected.csv").string());
    });
    bool shown = false;
    exchange->setImportConfirmation([&](ImportDialog& d) {
        shown = true;
        EXPECT_EQ(d.encodingBox()->currentText(), "Windows-1251");
        EXPECT_EQ(d.delimiterBox()->currentData().toChar(), QChar(';'));
        EXPECT_TRUE(d.headerBox()->isChecked());
        EXPECT_EQ(d.mappingBox(2)->currentText(), "Адрес");
        EXPECT_EQ(d.columnsTable()->item(2, 2)->text(), "ул. Ленина, д. 3, кв. 12"); // the file's own cells
        EXPECT_EQ(d.countsLabel()->text().section('\n', 0, 0),
                  "Новых: 2, обновится: 0, повторов пропущено: 1, отклонено: 1.");
        EXPECT_TRUE(d.countsLabel()->text().contains("Строка 4: ФИО: 32 зн., в справочнике помещается 25"));
        QTableWidget* preview = d.previewTable();
        EXPECT_EQ(preview->rowCount(), 4);
        EXPECT_EQ(preview->item(1, 1)->text(), "новый");
        EXPECT_EQ(preview->item(1, 4)->text(), "Ленина"); // the address split
        EXPECT_EQ(preview->item(1, 5)->text(), "3");
        EXPECT_EQ(preview->item(1, 6)->text(), "12");
        EXPECT_EQ(preview->item(1, 9)->text(), "1"); // Работа
        EXPECT_EQ(preview->item(0, 1)->text(), "повтор, пропущен");

        // A column mapped elsewhere: the preview follows.
        d.mappingBox(3)->setCurrentText("(не брать)");
        // With the Работа column unmapped, the flag falls back to 0 in the preview; remapping
        // restores 1.
        EXPECT_EQ(d.previewTable()->item(1, 9)->text(), "0");
        d.mappingBox(3)->setCurrentText("Работа");
        EXPECT_EQ(d.previewTable()->item(1, 9)->text(), "1");

        // Another encoding re-decodes at once.
        d.encodingBox()->setCurrentText("KOI8-R");
        // Decoding the CP1251 bytes as KOI8-R must change the name cell; switching back restores
        // it, showing the file is re-decoded each time.
        EXPECT_NE(d.previewTable()->item(1, 3)->text(), "Сидоров С.С.");
        d.encodingBox()->setCurrentText("Windows-1251");
        EXPECT_EQ(d.previewTable()->item(1, 3)->text(), "Сидоров С.С.");

        // Cut instead of reject; save the rejected ones first.
        d.saveRejectedButton()->click();
        d.fitBox()->setCurrentIndex(1);
        // Cutting turns the rejected row into a fourth new one marked as cut, giving 3 new and 0
        // rejected.
        EXPECT_EQ(
            d.countsLabel()->text().section('\n', 0, 0),
            "Новых: 3, обновится: 0, повторов пропущено: 1, отклонено: 0, с обрезанными значениями: 1.");
        EXPECT_TRUE(d.importButton()->isEnabled());
        return true;
    });
    // ModalAnswerer presses OK on each message box and records it. Exactly one box, the import
    // summary, must appear.
    ModalAnswerer answer("OK");
    exchange->importAction()->trigger();
    EXPECT_TRUE(shown);
    ASSERT_EQ(answer.boxes().size(), 1u);
    EXPECT_TRUE(answer.boxes()[0].text.startsWith(
        "Импорт завершён. Добавлено: 3, обновлено: 0, повторов пропущено: 1"))
        << answer.boxes()[0].text.toStdString();
    // 2 rows stored earlier plus 3 added gives 5. The long name is stored as its first 24
    // characters; the 25th kept by the cut is a blank.
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 5);
    EXPECT_EQ(db.queryInt("SELECT RABOTA FROM TSPR WHERE N_TELEFONA = '30000'"), 1);
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '30000' AND ULICA = '" +
                          cp1251("Ленина") + "' AND N_DOMA = '3' AND N_KVARTIRI = '12'"),
              1);
    EXPECT_EQ(
        db.queryInt("SELECT COUNT(*) FROM TSPR WHERE FIO = '" + cp1251("Кузнецова Мария Петровна") + "'"), 1);
    // The dataset is fully fetched before counting, so 5 rows shows the import re-queried it.
    ds->fetchAll();
    EXPECT_EQ(ds->rowCount(), 5); // re-queried
    const std::string rejected = readFile(db.dir() / "rejected.csv");
    EXPECT_EQ(rejected.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(rejected.find("# строка 4:"), std::string::npos);
}

TEST_F(PersonalExchange, ImportGivenUpStoresNothing) {
    const fs::path file = db.dir() / "in.csv";
    writeFile(file, "Name,Phone\nNew One,55555\n");
    exchange->setFileChooser(
        [&](DirectoryExchange::FileQuestion, QString*) { return QString::fromStdString(file.string()); });
    exchange->setImportConfirmation([](ImportDialog& d) {
        EXPECT_TRUE(d.importButton()->isEnabled());
        // Giving up in the dialog must store nothing, though the import button was enabled.
        return false;
    });
    exchange->importAction()->trigger();
    EXPECT_EQ(db.queryInt("SELECT COUNT(*) FROM TSPR"), 2);
}

TEST_F(PersonalExchange, ExportWritesWhatTheGridListsAndPrintMakesTheBook) {
    // Typing "Петр" narrows the grid's list, so the export must hold Петрова and not Иванов. The
    // chosen filter string selects vCard 3.0.
    typeInto(GlFrameFull->Edit2, "Петр");
    const fs::path out = db.dir() / "out.vcf";
    exchange->setFileChooser([&](DirectoryExchange::FileQuestion, QString* filter) {
        *filter = "vCard 3.0 (*.vcf)";
        return QString::fromStdString(out.string());
    });
    exchange->exportAction()->trigger();
    const std::string cards = readFile(out);
    EXPECT_NE(cards.find("FN:Петрова А.В.\r\n"), std::string::npos);
    EXPECT_EQ(cards.find("Иванов"), std::string::npos);

    // The search is cleared before printing so the book lists both subscribers.
    GlFrameFull->Edit2->clear();
    const fs::path pdf = db.dir() / "book.pdf";
    int painted = 0;
    exchange->setPreviewShower([&](const std::function<void(QPrinter&)>& paint) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        paint(printer);
        ++painted;
    });
    GlFrameFull->show();
    GlFrameFull->activateWindow();
    GlFrameFull->DBGridEh1->setFocus();
    QApplication::processEvents();
    // Ctrl+P on the focused grid reaches the print action through its shortcut, so exactly one
    // paint must happen.
    QTest::keyClick(GlFrameFull->DBGridEh1, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(painted, 1);
    const std::string text = pdfText(pdf);
    EXPECT_NE(
        text.find("Телефонный справочник на " + QDate::currentDate().toString("dd.MM.yyyy").toStdString()),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Иванов И.И."), std::string::npos) << text;
    EXPECT_NE(text.find("21345"), std::string::npos) << text;
    EXPECT_NE(text.find("Страница 1"), std::string::npos) << text;
    // Letter headings stand on their own lines, with И before П.
    EXPECT_LT(text.find("И\n"), text.find("П\n")) << text; // headings in order
}

TEST_F(DistrictExchange, ImportAndExportLeaveOutPhotosAndGroups) {
    const fs::path file = db.dir() / "phone.vcf";
    writeFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Жуков Юрий\r\nTEL:40000\r\nCATEGORIES:Работа\r\n"
                    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\nEND:VCARD\r\n");
    exchange->setFileChooser(
        [&](DirectoryExchange::FileQuestion, QString*) { return QString::fromStdString(file.string()); });
    exchange->setImportConfirmation([](ImportDialog& d) {
        // Without photos and groups, the preview shows the line, the outcome and six text columns.
        // A vCard has no delimiter, so its box is disabled.
        EXPECT_EQ(d.previewTable()->columnCount(), 8); // line, outcome and the six texts
        EXPECT_FALSE(d.delimiterBox()->isEnabled());
        return true;
    });
    ModalAnswerer answer("OK");
    exchange->importAction()->trigger();
    // CATEGORIES names Работа and the card has a photo, yet this program stores RABOTA 0 and FOTO
    // null.
    EXPECT_EQ(
        db.queryInt("SELECT COUNT(*) FROM TSPR WHERE N_TELEFONA = '40000' AND RABOTA = 0 AND FOTO IS NULL"),
        1);

    const fs::path out = db.dir() / "out.csv";
    exchange->setFileChooser(
        [&](DirectoryExchange::FileQuestion, QString*) { return QString::fromStdString(out.string()); });
    exchange->exportAction()->trigger();
    // The CSV export is CP1251 and its header has only the six text columns.
    const std::string head = cp1251("Телефон;ФИО;Улица;Дом;Квартира;Пометки\r\n");
    EXPECT_EQ(readFile(out).substr(0, head.size()), head);
}

TEST(PhoneBookTest, TwoColumnsHeadingsAndPagesInThePdf) {
    std::vector<exchange::BookEntry> entries;
    // First letters cycle through 32 capitals from U+0410 by i % 32. A nameless entry and a
    // lower-case "ёлкин" are added after them.
    for (int i = 0; i < 400; ++i)
        entries.push_back({QStringLiteral("%1ов Иван Петрович").arg(QChar(0x0410 + i % 32)),
                           QString::number(10000 + i), QStringLiteral("Ленина, д. %1").arg(i)});
    entries.push_back({QString(), QStringLiteral("99999"), QString()});
    entries.push_back({QStringLiteral("ёлкин"), QStringLiteral("88888"), QString()});
    testsupport::TempDir dir;
    const fs::path pdf = dir.file("book.pdf");
    const int pages =
        exchange::writePhoneBookPdf(QString::fromStdString(pdf.string()), entries, QDate(2026, 12, 13));
    // Headings are sorted and names shortened to initials. The nameless entry comes last under
    // "Без фамилии", and the last page's footer carries the returned page count.
    EXPECT_GT(pages, 2);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Телефонный справочник на 13.12.2026"), std::string::npos);
    EXPECT_NE(text.find("Аов И.П."), std::string::npos) << text.substr(0, 500);
    EXPECT_NE(text.find("Страница " + std::to_string(pages)), std::string::npos);
    EXPECT_LT(text.find("Бов И.П."), text.find("Яов И.П."));
    EXPECT_LT(text.find("Яов И.П."), text.find("Без фамилии"));
    EXPECT_EQ(exchange::shortName("Иванов Иван Иванович"), "Иванов И.И.");
    EXPECT_EQ(exchange::shortName("Иванов И.И."), "Иванов И.И.");

    // Cancelled: no file.
    const fs::path cancelled = dir.file("cancelled.pdf");
    // A progress callback returning false cancels: writePhoneBookPdf throws and no file is left
    // behind.
    EXPECT_THROW(exchange::writePhoneBookPdf(QString::fromStdString(cancelled.string()), entries,
                                             QDate(2026, 12, 13), [](qint64) { return false; }),
                 exchange::ExchangeError);
    EXPECT_FALSE(fs::exists(cancelled));
}

TEST_F(PrintedBook, IsLaidOutBesideTheWindowWhichAnswersMeanwhile) {
    const fs::path pdf = db.dir() / "book.pdf";
    std::atomic<bool> timerFired{false};
    bool answered = false;
    int pages = 0;
    QThread* paintedOn = nullptr;
    // Painting must run on a thread other than the window's. The hook blocks the painting thread
    // at its first page until a timer on the thread running the shower fires. If painting shared
    // that thread, the timer could not fire, holdUntil would time out after about 20 s and
    // answered would be false.
    exchange->setPreviewShower([&](const std::function<void(QPrinter&)>& paint) {
        WatchedPrinter printer(pdf);
        // The painting waits at its first page for a timer only the window's thread runs.
        printer.atFirstNewPage = [&] {
            // The flag is reset inside the hook, so a timeout that fired before the hold does not
            // count.
            timerFired = false;
            answered = holdUntil(timerFired);
        };
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
        timer.start(1);
        paint(printer);
        pages = printer.newPages + 1;
        paintedOn = printer.paintedOn;
    });
    ModalAnswerer answer("OK");
    exchange->printAction()->trigger();
    // No message box may appear during a normal print.
    EXPECT_TRUE(answer.boxes().empty());
    EXPECT_TRUE(answered);
    EXPECT_NE(paintedOn, nullptr);
    EXPECT_NE(paintedOn, qApp->thread());
    EXPECT_GT(pages, 10);
    const std::string text = pdfText(pdf);
    // Entries are sorted by name, so "Волков 6" (pid 6) comes before "Иванов 1" (pid 1). No page
    // numbered one past the count may exist.
    EXPECT_LT(text.find("Волков 6 "), text.find("Иванов 1 ")) << text.substr(0, 500);
    EXPECT_NE(text.find("Яковлев 1499 "), std::string::npos);
    EXPECT_NE(text.find("Страница " + std::to_string(pages)), std::string::npos);
    EXPECT_EQ(text.find("Страница " + std::to_string(pages + 1)), std::string::npos);
}

TEST_F(PrintedBook, EscOrCancelStopsItThroughTheErrorBoxAndLeavesNothingBehind) {
    const fs::path pdf = db.dir() / "book.pdf";
    // The progress dialog appears only after a delay, so this returns false until it is visible
    // and the timer keeps retrying.
    const auto cancelButton = [] {
        auto* dialog = GlFrameFull->findChild<QWidget*>("WorkProgress");
        if (!dialog || !dialog->isVisible())
            return false; // shown after half a second
        dialog->findChild<QPushButton*>("cancel")->click();
        return true;
    };
    // Two cancel routes: Esc in the grid, and the Cancel button of the "WorkProgress" dialog.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"Esc in the grid",
         [] {
             QTest::keyClick(GlFrameFull->DBGridEh1, Qt::Key_Escape);
             return true;
         }},
        {"the progress dialog's Cancel", cancelButton},
    };
    for (const auto& [name, cancel] : cases) {
        SCOPED_TRACE(name);
        std::atomic<bool> holding{false};
        std::atomic<bool> cancelled{false};
        bool held = false;
        bool paintingEnded = false;
        exchange->setPreviewShower([&](const std::function<void(QPrinter&)>& paint) {
            WatchedPrinter printer(pdf);
            // The painting is held after page 1 until the cancel goes through. holding tells the
            // timer that a cancel can now take effect.
            printer.atFirstNewPage = [&] {
                holding = true;
                held = holdUntil(cancelled);
            };
            QTimer timer;
            // The timer on the shower's thread tries to cancel every 1 ms, only while the painting
            // is held and only until one attempt succeeds.
            QObject::connect(&timer, &QTimer::timeout, [&] {
                if (holding && !cancelled && cancel())
                    cancelled = true;
            });
            timer.start(1);
            try {
                paint(printer);
            } catch (...) {
                // The printer state is recorded before rethrowing, so the program still sees the
                // cancellation. Painting must have ended before the exception leaves paint.
                paintingEnded = !printer.paintingActive();
                throw;
            }
        });
        ModalAnswerer answer("OK");
        exchange->printAction()->trigger();
        EXPECT_TRUE(held);
        ASSERT_EQ(answer.boxes().size(), 1u);
        // A cancelled print ends in one critical box. No progress dialog or override cursor may
        // remain.
        EXPECT_EQ(answer.boxes()[0].text, "Печать отменена.");
        EXPECT_EQ(answer.boxes()[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(paintingEnded);
        EXPECT_EQ(GlFrameFull->findChild<QWidget*>("WorkProgress"), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // The next print makes the whole book.
    const int pages = printToPdf(pdf);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Яковлев 1499 "), std::string::npos);
    EXPECT_NE(text.find("Страница " + std::to_string(pages)), std::string::npos);
}

TEST_F(PrintedBook, ThePreviewShowsEveryPage) {
    // The program's own preview: its pages are painted on the worker too.
    int previewPages = 0;
    QStringList boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal); preview && preview->isVisible()) {
            previewPages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
            preview->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            box->close();
        }
    });
    poll.start(10);
    exchange->printAction()->trigger();
    poll.stop();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_GT(previewPages, 10);
    // The preview's page count must equal the count from painting the same book to a PDF.
    EXPECT_EQ(previewPages, printToPdf(db.dir() / "book.pdf"));
}
