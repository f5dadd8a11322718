#pragma once

#include "dbwidgets/BusyPointer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QProgressBar;

// Long work done step by step on the window's thread. Meanwhile the windows repaint and answer: input meant
// for the application's windows is taken and dropped (Esc cancels), a busy pointer shows, and after showAfter
// a window-modal progress dialog (title, label, "n из N" or a plain count when the total is unknown, Cancel)
// shows.
//
// Input is dropped for the windows that were open when the work began; windows the work opens itself (the
// progress dialog, a box it asks) take input as usual. Closing one of the earlier windows (the user, a
// termination signal) is refused and cancels the work: the window stays, the work stops at its next step.
// Nested use works: the innermost piece takes Esc, and each one's dialog answers.
class WorkProgress : public QObject {
public:
    WorkProgress(QWidget* window, const QString& title, const QString& label, qint64 total,
                 std::chrono::milliseconds showAfter = std::chrono::milliseconds(500));
    ~WorkProgress() override;
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    void setTotal(qint64 total); // 0: unknown
    void setLabel(const QString& label);
    // Reports progress (the dialog's count follows within a fifth of a second); runs the pending events when
    // about 30 ms have passed since it last did (at once on the first call), cheap to call per row. False
    // once the user cancelled (Cancel, Esc, closing a window).
    bool step(qint64 done);
    // Lets events run (e.g. rows arriving from a reading thread, queued calls) for up to `upTo`, returning
    // earlier when an event came; false once cancelled. For waits on something the event loop delivers.
    bool wait(qint64 done, std::chrono::milliseconds upTo);
    // Runs work on a thread of its own, for work with long steps it cannot divide (a printer's page, a
    // PDF's final flush), while the window's thread waits here and answers. The work reports through the
    // step it is given (callable from its thread; false once cancelled) and must touch nothing the
    // window's thread uses meanwhile. The thread has ended when this returns; an exception the work threw
    // is thrown again here.
    using WorkerStep = std::function<bool(qint64 done)>;
    void runOnWorker(const std::function<void(const WorkerStep& step)>& work);
    bool isCancelled() const { return m_cancelled; }
    void cancel(); // as the user's Cancel (tests, callers that give up)
    bool isDialogShown() const;
    // The dialog once shown (tests), else null.
    QWidget* dialog() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(qint64 done);
    void runEvents(std::chrono::milliseconds upTo);
    void showDialogWhenDue();
    void updateTexts();
    bool isEarlierWindow(const QWidget* widget) const;

    QPointer<QWidget> m_window;
    QString m_title;
    QString m_label;
    qint64 m_total = 0;
    qint64 m_done = 0;
    std::chrono::milliseconds m_showAfter;
    QElapsedTimer m_clock;
    qint64 m_lastEventsAt = -1;           // ms on m_clock; -1: not yet
    qint64 m_textsAt = 0;                 // ms on m_clock when the count was last shown
    std::atomic<bool> m_cancelled{false}; // also read by a worker's step
    BusyPointer m_busy;
    std::vector<QPointer<QWidget>> m_earlierWindows;
    QPointer<QWidget> m_dialog; // a child of the window; deleted here, or with the window if that goes first
    QLabel* m_labelText = nullptr;
    QLabel* m_countText = nullptr;
    QProgressBar* m_bar = nullptr;
};
