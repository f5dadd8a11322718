// The progress piece on the offscreen platform: input to the windows open before the work is dropped, Esc and
// the Cancel button cancel, timers and queued calls run during the work.
#include "dbwidgets/WorkProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A shown top-level window whose line edit has the focus, standing in for the main window that the
// work must keep from taking input.
struct MainWindow {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);

    MainWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.show();
        edit->setFocus();
        // Processing events here lets the show and the focus take effect before a test posts any
        // key.
        QApplication::processEvents();
    }
};

// Posting rather than sending leaves the press and the release queued, so they reach the widget
// only when the work next steps or waits and processes events; Esc needs no text, hence the empty
// default.
void postKey(QWidget* to, Qt::Key key, const QString& text = {}) {
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Steps until the condition holds; the bound keeps a fault from hanging the suite.
template <typename Condition> bool stepUntil(WorkProgress& work, Condition done) {
    // Passes the loop index as the count; at most 200 waits of up to 10 ms each.
    for (int i = 0; i < 200 && !done(); ++i)
        work.wait(i, 10ms);
    return done();
}

// Holds the calling thread until `released`; the bound keeps a fault from hanging the suite.
bool holdUntil(const std::atomic<bool>& released) {
    // At most 20000 sleeps of 1 ms, about twenty seconds, before it gives up and returns false.
    for (int i = 0; i < 20000 && !released.load(); ++i)
        std::this_thread::sleep_for(1ms);
    return released.load();
}

} // namespace

TEST(WorkProgressTest, ShowsDialogWithCountsAndRunsTimersAndQueuedCalls) {
    MainWindow main;
    bool timerFired = false;
    bool queuedRan = false;
    // A total of 10 and a zero delay, so the dialog may appear at the first step.
    WorkProgress work(&main.window, "Импорт", "Чтение файла", 10, 0ms);
    // The zero-time timer and the queued call are both pending before the step; finding both run
    // right after step(3) shows the step runs the event loop itself.
    QTimer::singleShot(0, [&] { timerFired = true; });
    QMetaObject::invokeMethod(
        qApp, [&] { queuedRan = true; }, Qt::QueuedConnection);

    EXPECT_TRUE(work.step(3));
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(queuedRan);
    ASSERT_TRUE(work.isDialogShown());
    EXPECT_EQ(work.dialog()->windowTitle(), "Импорт");
    EXPECT_EQ(work.dialog()->findChild<QLabel*>("label")->text(), "Чтение файла");
    // With a total set, the count reads "3 из 10".
    EXPECT_EQ(work.dialog()->findChild<QLabel*>("count")->text(), "3 из 10");
    EXPECT_EQ(work.dialog()->findChild<QPushButton*>("cancel")->text(), "Отмена");
    EXPECT_EQ(work.dialog()->parentWidget(), &main.window);
    EXPECT_TRUE(work.dialog()->isModal());

    // A total of 0 drops the "из" part, so the count later reads just "7".
    work.setTotal(0);
    work.setLabel("Запись");
    QTest::qWait(250); // the count is redrawn at most five times a second
    // A zero-length wait still redraws the count once the quarter second has passed.
    work.wait(7, 0ms);
    EXPECT_EQ(work.dialog()->findChild<QLabel*>("count")->text(), "7");
    EXPECT_EQ(work.dialog()->findChild<QLabel*>("label")->text(), "Запись");
    EXPECT_FALSE(work.isCancelled());
}

TEST(WorkProgressTest, DialogWaitsForItsDelay) {
    MainWindow main;
    // An hour's delay: the dialog must not appear after this step.
    WorkProgress work(&main.window, "Импорт", "Чтение", 0, std::chrono::hours(1));
    EXPECT_TRUE(work.step(1));
    EXPECT_FALSE(work.isDialogShown());
}

TEST(WorkProgressTest, InputToTheWindowIsDroppedAndEscCancels) {
    MainWindow main;
    {
        WorkProgress work(&main.window, "Экспорт", "Запись", 0, 0ms);
        // The busy cursor is set as soon as the work is made, before any step.
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        postKey(main.edit, Qt::Key_A, "a");
        work.step(0);
        for (int i = 0; i < 5; ++i)
            work.wait(i, 5ms);
        EXPECT_EQ(main.edit->text(), "");
        EXPECT_FALSE(work.isCancelled());

        postKey(main.edit, Qt::Key_Escape);
        // Esc aimed at the main window, not the dialog, still cancels; after that the step returns
        // false.
        EXPECT_TRUE(stepUntil(work, [&] { return work.isCancelled(); }));
        EXPECT_FALSE(work.step(1));
    }
    // Leaving the scope destroys the work, which must remove the override cursor and let input
    // through again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // After the work the window takes input again.
    postKey(main.edit, Qt::Key_B, "b");
    QApplication::processEvents();
    EXPECT_EQ(main.edit->text(), "b");
}

TEST(WorkProgressTest, CancelButtonAndClosingTheDialogCancel) {
    MainWindow main;
    {
        WorkProgress work(&main.window, "Печать", "Страницы", 5, 0ms);
        work.step(0);
        ASSERT_TRUE(work.isDialogShown());
        work.dialog()->findChild<QPushButton*>("cancel")->click();
        EXPECT_TRUE(work.isCancelled());
    }
    {
        WorkProgress work(&main.window, "Печать", "Страницы", 5, 0ms);
        work.step(0);
        ASSERT_TRUE(work.isDialogShown());
        // The dialog refuses to close, and the refused close counts as a cancel.
        EXPECT_FALSE(work.dialog()->close()); // stays until the work ends it
        EXPECT_TRUE(work.isCancelled());
        EXPECT_TRUE(work.isDialogShown());
    }
}

TEST(WorkProgressTest, ClosingTheMainWindowIsRefusedAndCancels) {
    MainWindow main;
    WorkProgress work(&main.window, "Импорт", "Запись", 5, 0ms);
    work.step(0);
    // Closing the main window during the work is refused the same way and also cancels.
    EXPECT_FALSE(main.window.close());
    EXPECT_TRUE(main.window.isVisible());
    EXPECT_TRUE(work.isCancelled());
}

TEST(WorkProgressTest, WindowsTheWorkOpensTakeInput) {
    MainWindow main;
    WorkProgress work(&main.window, "Импорт", "Запись", 5, 0ms);
    // This window opens after the work began, so unlike the main window its keys must get through.
    QLineEdit asked;
    asked.show();
    work.step(0);
    postKey(&asked, Qt::Key_C, "c");
    EXPECT_TRUE(stepUntil(work, [&] { return asked.text() == "c"; }));
}

TEST(WorkProgressTest, NestedWorkCancelsTheInnerOnly) {
    MainWindow main;
    WorkProgress outer(&main.window, "Импорт", "Чтение", 0, 0ms);
    outer.step(0);
    {
        WorkProgress inner(&main.window, "Поиск", "Строки", 0, 0ms);
        inner.step(0);
        EXPECT_TRUE(inner.isDialogShown());
        postKey(main.edit, Qt::Key_Escape);
        EXPECT_TRUE(stepUntil(inner, [&] { return inner.isCancelled(); }));
        // Esc while the inner work runs reaches the inner work only.
        EXPECT_FALSE(outer.isCancelled());
    }
    // After the inner work ends, the outer one still steps and its busy cursor remains.
    EXPECT_TRUE(outer.step(1));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
}

TEST(WorkProgressTest, WaitReturnsWhenAnEventArrives) {
    MainWindow main;
    WorkProgress work(&main.window, "Поиск", "Строки", 0, std::chrono::hours(1));
    bool arrived = false;
    // A 1 ms timer; its event arriving must end a wait that asks for ten minutes.
    QTimer::singleShot(1, [&] { arrived = true; });
    // Bounded by the guard; returns as soon as the timer's event has run.
    for (int i = 0; i < 100 && !arrived; ++i)
        work.wait(0, 10min);
    EXPECT_TRUE(arrived);
}

TEST(WorkProgressTest, WorkOnAWorkerLeavesTheWindowAnsweringAndShowsItsCount) {
    MainWindow main;
    WorkProgress work(&main.window, "Печать", "Вёрстка", 10, 0ms);
    // Atomic because the window's thread sets it while the worker thread reads it.
    std::atomic<bool> timerFired{false};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    timer.start(1);
    std::thread::id workerThread;
    bool stepped = false;
    bool answered = false;
    // The checks below expect runOnWorker to return only after the lambda has finished on another
    // thread.
    work.runOnWorker([&](const WorkProgress::WorkerStep& step) {
        workerThread = std::this_thread::get_id();
        // A step from the worker reaches the dialog, whose count then reads "4 из 10".
        stepped = step(4);
        // Only the window's thread runs the timer: it does so while the work is held here.
        answered = holdUntil(timerFired);
    });
    EXPECT_TRUE(stepped);
    EXPECT_TRUE(answered);
    EXPECT_NE(workerThread, std::this_thread::get_id());
    ASSERT_TRUE(work.isDialogShown());
    EXPECT_EQ(work.dialog()->findChild<QLabel*>("count")->text(), "4 из 10");
}

TEST(WorkProgressTest, EscStopsTheWorkerAndItsErrorComesBack) {
    MainWindow main;
    WorkProgress work(&main.window, "Печать", "Вёрстка", 0, 0ms);
    // Esc is queued before the worker starts; once the window's thread processes it, the worker's
    // next step returns false.
    postKey(main.edit, Qt::Key_Escape);
    bool stopped = false;
    try {
        work.runOnWorker([&](const WorkProgress::WorkerStep& step) {
            for (int i = 0; i < 20000 && !stopped; ++i) {
                stopped = !step(i);
                std::this_thread::sleep_for(1ms);
            }
            // Thrown after the cancel is seen; the catch below expects runOnWorker to rethrow it
            // on the calling thread with its message intact.
            throw std::runtime_error("Печать отменена.");
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Печать отменена.");
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(work.isCancelled());
}
