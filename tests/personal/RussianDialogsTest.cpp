// Qt's own dialogs and buttons speak Russian under the programs' Application object; the boxes whose
// captions and button texts are fixed keep them. Runs under the real Application.
#include "dbwidgets/Application.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/LastChanceHandler.h"
#include "dbwidgets/MessageBoxes.h"
#include "fbclient/FbClient.h"
#include "personal/PhotoActions.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/QtPrinters.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace {

// Removes every ampersand so texts compare without their mnemonic marks.
QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

// What the open dialog showed, read while it waits for the user.
struct SeenDialog {
    // Set on the first reading so later timer ticks leave the dialog alone.
    bool shown = false;
    QStringList buttons;
    QString lookIn, fileName, fileType;
    QStringList nameFilters;
    QString selectedNameFilter;
};

// A 10 ms timer runs inside chooseFile's modal loop, records what the dialog shows and presses
// Cancel, which makes chooseFile return an empty string.
TEST(RussianDialogs, PhotoOpenDialogSpeaksRussianAndKeepsItsFilters) {
    SeenDialog seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || seen.shown)
            return;
        seen.shown = true;
        // These object names belong to the widgets of Qt's own file dialog; a label that is not
        // found reads as an empty string and fails its comparison below.
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // ASSERT here leaves only the lambda, but the failure is still recorded.
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons())
            seen.buttons << withoutMnemonic(button->text());
        auto label = [&](const char* name) {
            auto* l = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            return l ? withoutMnemonic(l->text()) : QString();
        };
        seen.lookIn = label("lookInLabel");
        seen.fileName = label("fileNameLabel");
        seen.fileType = label("fileTypeLabel");
        seen.nameFilters = dialog->nameFilters();
        seen.selectedNameFilter = dialog->selectedNameFilter();
        box->button(QDialogButtonBox::Cancel)->click();
    });
    poll.start(10);

    PhotoOpenDialog chooser;
    EXPECT_EQ(chooser.chooseFile(nullptr), QString()); // cancelled
    // Without this, the checks below would compare empty fields left by a dialog never seen.
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Открыть"))) << seen.buttons.join(u'|').toStdString();
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Отмена"))) << seen.buttons.join(u'|').toStdString();
    EXPECT_EQ(seen.lookIn, QStringLiteral("Перейти к:"));
    EXPECT_EQ(seen.fileName, QStringLiteral("Имя файла:"));
    EXPECT_EQ(seen.fileType, QStringLiteral("Типы файлов:"));
    // The filter's names are its own, not Qt's.
    EXPECT_EQ(seen.nameFilters,
              (QStringList{QStringLiteral("All (*.jpg *.jpeg)"), QStringLiteral("JPEG Image File (*.jpg)"),
                           QStringLiteral("JPEG Image File (*.jpeg)")}));
    EXPECT_EQ(seen.selectedNameFilter, QStringLiteral("All (*.jpg *.jpeg)"));
}

// Each box whose caption, text and buttons are fixed shows them as they are under Qt's translation;
// a box of Qt's own next to them shows that the translation is in force.
TEST(RussianDialogs, FixedBoxesKeepTheirCaptionsTextsAndButtons) {
    const QString title = QStringLiteral("ПТС.ZaRVIK");
    // Boxes that take their caption from the application title are expected to show this text.
    ApplicationTitle::set(title);
    // The last-chance case needs Application::run, so the running application is taken as the
    // programs' Application.
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    // press is the button text the answerer clicks; an empty text or default button skips that
    // check.
    const struct {
        const char* what;
        std::function<void()> show;
        const char* press;
        QString title;
        QString text;
        QStringList buttons;
        QString defaultButton;
    } cases[] = {
        {"error box",
         [] { MessageBoxes::showError(QStringLiteral("Нет связи")); },
         "OK",
         title,
         QStringLiteral("Нет связи"),
         {QStringLiteral("OK")},
         QStringLiteral("OK")},
        {"plain message",
         [] { MessageBoxes::showMessage(QStringLiteral("Удалять уже нечего.")); },
         "OK",
         title,
         QStringLiteral("Удалять уже нечего."),
         {QStringLiteral("OK")},
         QStringLiteral("OK")},
        {"grid's delete confirmation",
         [] { MessageBoxes::confirm(DbGrid::deleteQuestion); },
         "Cancel",
         QStringLiteral("Confirm"),
         QStringLiteral("Delete record?"),
         {QStringLiteral("OK"), QStringLiteral("Cancel")},
         QStringLiteral("OK")},
        {"clear-groups question",
         [] {
             MessageBoxes::question(QStringLiteral("Сообщение"),
                                    QStringLiteral("Вы уверены, что хотите очистить группы"));
         },
         "No",
         QStringLiteral("Сообщение"),
         QStringLiteral("Вы уверены, что хотите очистить группы"),
         {QStringLiteral("Yes"), QStringLiteral("No")},
         QStringLiteral("Yes")},
        {"last-chance box",
         [app] {
             // The thrown error must end in the last-chance box and the handler's exit code; the
             // box's text is not compared.
             EXPECT_EQ(app->run([] { throw std::runtime_error("I/O error"); }), LastChanceHandler::exitCode);
         },
         "OK",
         QStringLiteral("Application Error"),
         {},
         {QStringLiteral("OK")},
         {}},
        {"Qt's own box",
         [] {
             // A plain box with standard buttons shows Да and Нет, proving the translation is in
             // force while the fixed boxes above keep English buttons.
             QMessageBox box(QMessageBox::Question, QStringLiteral("Qt"), QStringLiteral("?"),
                             QMessageBox::Yes | QMessageBox::No);
             box.exec();
         },
         "Нет",
         QStringLiteral("Qt"),
         QStringLiteral("?"),
         {QStringLiteral("Да"), QStringLiteral("Нет")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created before show() so it is in place when the modal box opens; exactly one box must
        // be seen per case.
        ModalAnswerer answerer(QString::fromUtf8(c.press));
        c.show();
        ASSERT_EQ(answerer.boxes().size(), 1u);
        const auto& box = answerer.boxes()[0];
        EXPECT_EQ(box.title, c.title);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(box.text, c.text);
        }
        EXPECT_EQ(box.buttons, c.buttons);
        if (!c.defaultButton.isEmpty()) {
            EXPECT_EQ(box.defaultButton, c.defaultButton);
        }
    }
}

} // namespace
