// Runs under the kit's own Application object, whose notify() is what is tested here.
#include "dbwidgets/Application.h"
#include "dataset/DbError.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/LastChanceHandler.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/RunHandler.h"
#include "tests/support/ModalAnswerer.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// A button whose click handler raises, as a window handler does on a database error. Handlers
// run through runHandler, so the error never unwinds through Qt's own frames.
struct RaisingButton {
    QPushButton button;
    std::function<void()> raise;
    int clicks = 0;
    // The click is counted before raise() runs, so clicks shows how many times the handler was
    // entered.
    RaisingButton() {
        QObject::connect(&button, &QPushButton::clicked, [this] {
            runHandler([this] {
                ++clicks;
                raise();
            });
        });
        button.show();
    }
};

// An object whose own event code raises: Application::notify is the safety net for it.
struct RaisingReceiver : QObject {
    // Only QEvent::User raises; every other event goes on to QObject::event, so the object behaves
    // normally otherwise.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("raised in event code");
        return QObject::event(e);
    }
};

} // namespace

// Covers both paths: a raise inside runHandler, and a raise in an object's own event code that
// reaches Application::notify.
TEST(ApplicationTest, ErrorInAHandlerShowsTheErrorBoxAndTheLoopGoesOn) {
    ApplicationTitle::set(QStringLiteral("ПТС.ZaRVIK"));
    RaisingButton b;
    const struct {
        std::function<void()> raise;
        QString shown;
    } cases[] = {
        {[] { throw DbError(QStringLiteral("DataModule2.pFIBDataSet1.SelectQuery:\nI/O error")); },
         QStringLiteral("DataModule2.pFIBDataSet1.SelectQuery:\nI/O error")},
        {[] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
    };
    for (const auto& c : cases) {
        b.raise = c.raise;
        // The answerer lives for one case only, so boxes() holds just the box from this click,
        // answered with the OK button.
        ModalAnswerer answerer(QStringLiteral("OK"));
        QTest::mouseClick(&b.button, Qt::LeftButton);
        ASSERT_EQ(answerer.boxes().size(), 1u);
        const auto& box = answerer.boxes().front();
        EXPECT_EQ(box.objectName, QLatin1String(MessageBoxes::errorBoxName));
        EXPECT_EQ(box.title, QStringLiteral("ПТС.ZaRVIK"));
        // The box shows the error's own message unchanged, for a DbError and a std::runtime_error
        // alike.
        EXPECT_EQ(box.text, c.shown);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    }
    // Both clicks reached the handler, so the first error left the button working.
    EXPECT_EQ(b.clicks, 2);

    RaisingReceiver receiver;
    {
        ModalAnswerer answerer(QStringLiteral("OK"));
        // postEvent takes ownership of the heap event; it is delivered only once the loop runs,
        // which qWait lets happen for 50 ms.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        QTest::qWait(50);
        ASSERT_EQ(answerer.boxes().size(), 1u);
        EXPECT_EQ(answerer.boxes()[0].text, QStringLiteral("raised in event code"));
    }

    // The loop still dispatches: a timer posted afterwards fires.
    bool fired = false;
    // A zero timeout fires on a later pass of the loop, so fired turns true only if dispatch still
    // works after the raise in notify.
    QTimer::singleShot(0, [&] { fired = true; });
    QTest::qWait(20);
    EXPECT_TRUE(fired);
}

TEST(ApplicationTest, BoxesCarryTheirCaptionsIconsAndButtons) {
    // showMessage carries the application title set here, while confirm below uses its own
    // "Confirm" title.
    ApplicationTitle::set(QStringLiteral("Зарвик - телефонный справочник"));
    {
        ModalAnswerer answerer(QStringLiteral("OK"));
        MessageBoxes::showMessage(QStringLiteral("Удалять уже нечего."));
        ASSERT_EQ(answerer.boxes().size(), 1u);
        EXPECT_EQ(answerer.boxes()[0].title, QStringLiteral("Зарвик - телефонный справочник"));
        EXPECT_EQ(answerer.boxes()[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(answerer.boxes()[0].buttons, QStringList{QStringLiteral("OK")});
    }
    {
        ModalAnswerer answerer(QStringLiteral("Cancel"));
        EXPECT_FALSE(MessageBoxes::confirm(QStringLiteral("Delete record?")));
        ASSERT_EQ(answerer.boxes().size(), 1u);
        EXPECT_EQ(answerer.boxes()[0].title, QStringLiteral("Confirm"));
        // OK stays the default button even though the answerer pressed Cancel.
        EXPECT_EQ(answerer.boxes()[0].defaultButton, QStringLiteral("OK"));
    }
    {
        ModalAnswerer answerer(QStringLiteral("Yes"));
        // question shows the caption it is given and returns true for Yes; the No case below
        // returns false.
        EXPECT_TRUE(MessageBoxes::question(QStringLiteral("Внимание"), QStringLiteral("Очистить группы?")));
        ASSERT_EQ(answerer.boxes().size(), 1u);
        const auto& box = answerer.boxes()[0];
        EXPECT_EQ(box.title, QStringLiteral("Внимание"));
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_EQ(box.defaultButton, QStringLiteral("Yes"));
    }
    {
        ModalAnswerer answerer(QStringLiteral("No"));
        EXPECT_FALSE(MessageBoxes::question(QStringLiteral("Внимание"), QStringLiteral("Очистить группы?")));
    }
}

// 0x1A2B is printed as eight uppercase hex digits, 00001A2B; a full stop is added unless the
// message is empty or already ends with one, so "Done." and "..." stay, while a trailing newline
// or space gets the stop after it.
TEST(LastChanceTest, TextNamesTheErrorModuleAndAddressAndEndsTheMessageWithAFullStop) {
    const struct {
        const char* message;
        const char* line;
    } cases[] = {{"I/O error", "I/O error."},
                 {"Done.", "Done."},
                 {"", ""},
                 {"No such file or directory.\n", "No such file or directory.\n."},
                 {"Can't load library libfbclient.so.2 ", "Can't load library libfbclient.so.2 ."},
                 {"Code: 2.\n", "Code: 2.\n."},
                 {"...", "..."}};
    for (const auto& c : cases) {
        EXPECT_EQ(LastChanceHandler::formatText(QStringLiteral("DbError"), QStringLiteral("tb_zarvik"),
                                                0x1A2B, QString::fromLatin1(c.message)),
                  QStringLiteral("Exception DbError in module tb_zarvik at 00001A2B.\n") +
                      QLatin1String(c.line));
    }
    // className gives the kit's name for a DbError and the qualified standard name for a std
    // exception.
    EXPECT_EQ(LastChanceHandler::className(std::make_exception_ptr(DbError(QStringLiteral("x")))),
              QStringLiteral("DbError"));
    EXPECT_EQ(LastChanceHandler::className(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("std::runtime_error"));
}

TEST(LastChanceTest, ErrorBeforeTheLoopShowsApplicationErrorAndExitsWithOne) {
    // main builds an Application before any test runs, so the current instance has that type.
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    ModalAnswerer answerer(QStringLiteral("OK"));
    // Returning at all shows the event loop was never entered: nothing would end it.
    const int code =
        app->run([&] { throw DbError(QStringLiteral("ZARVIK.FDB:\nI/O error during \"open\" operation")); });
    // run returns 1 when its callable raises before the loop starts.
    EXPECT_EQ(code, 1);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    const auto& box = answerer.boxes()[0];
    EXPECT_EQ(box.title, QStringLiteral("Application Error"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    // The module named is the test executable, and the DbError message follows the header line
    // with a full stop added.
    EXPECT_TRUE(
        box.text.startsWith(QStringLiteral("Exception DbError in module dbwidgets_application_test at ")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(".\nZARVIK.FDB:\nI/O error during \"open\" operation.")));
}

int main(int argc, char** argv) {
    // With neither variable set, the offscreen platform lets widgets be created with no display;
    // it has to be set before Application is constructed.
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argc and argv, so Application receives
    // only what is left.
    Application app(argc, argv);
    return RUN_ALL_TESTS();
}
