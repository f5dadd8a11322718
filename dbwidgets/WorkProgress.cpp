#include "dbwidgets/WorkProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace {

constexpr qint64 kEventsEveryMs = 30;
constexpr int kBarSteps = 1000;
// The count is redrawn at most this often: each new text lays the dialog out and repaints it, and a wait
// wakes at every event.
constexpr qint64 kTextsEveryMs = 200;
// How often the count shown follows a worker's progress; its end wakes the wait at once.
constexpr std::chrono::milliseconds kWorkerCountEvery(50);

// Closing the dialog (its title bar, Esc inside it) is the Cancel button: the work ends the dialog, not Qt.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* parent, std::function<void()> onCancel)
        : QDialog(parent)
        , m_onCancel(std::move(onCancel)) {}

    void reject() override { m_onCancel(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        m_onCancel();
    }

private:
    std::function<void()> m_onCancel;
};

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

WorkProgress::WorkProgress(QWidget* window, const QString& title, const QString& label, qint64 total,
                           std::chrono::milliseconds showAfter)
    : m_window(window ? window->window() : nullptr)
    , m_title(title)
    , m_label(label)
    , m_total(std::max<qint64>(total, 0))
    , m_showAfter(showAfter) {
    m_clock.start();
    // Hidden ones too: a window shown while the work runs (by a timer) is not the work's own.
    for (QWidget* top : QApplication::topLevelWidgets())
        m_earlierWindows.emplace_back(top);
    m_busy.setOn(true);
    qApp->installEventFilter(this);
}

WorkProgress::~WorkProgress() {
    qApp->removeEventFilter(this);
    delete m_dialog.data();
}

void WorkProgress::setTotal(qint64 total) {
    m_total = std::max<qint64>(total, 0);
    updateTexts();
}

void WorkProgress::setLabel(const QString& label) {
    m_label = label;
    if (m_labelText)
        m_labelText->setText(label);
}

bool WorkProgress::step(qint64 done) {
    report(done);
    const qint64 now = m_clock.elapsed();
    if (m_lastEventsAt < 0 || now - m_lastEventsAt >= kEventsEveryMs)
        runEvents(std::chrono::milliseconds(0));
    return !m_cancelled;
}

bool WorkProgress::wait(qint64 done, std::chrono::milliseconds upTo) {
    report(done);
    runEvents(upTo);
    return !m_cancelled;
}

void WorkProgress::runOnWorker(const std::function<void(const WorkerStep& step)>& work) {
    std::atomic<qint64> done{m_done};
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    QObject waker; // its pending wake-up goes with it
    {
        // Joined on every path; leaving early requests a stop first, so the work ends at its next step.
        std::jthread worker([&](std::stop_token stop) {
            try {
                work([&](qint64 n) {
                    done.store(n, std::memory_order_relaxed);
                    return !m_cancelled.load() && !stop.stop_requested();
                });
            } catch (...) {
                failure = std::current_exception();
            }
            finished.store(true);
            QMetaObject::invokeMethod(
                &waker, [] {}, Qt::QueuedConnection);
        });
        while (!finished.load())
            wait(done.load(std::memory_order_relaxed), kWorkerCountEvery);
    }
    m_done = done.load();
    if (m_dialog)
        updateTexts(); // the last count, whatever the pace
    if (failure)
        std::rethrow_exception(failure);
}

void WorkProgress::cancel() {
    m_cancelled = true;
    if (m_dialog)
        m_dialog->setEnabled(false); // seen at once; the work ends it at its next step
}

bool WorkProgress::isDialogShown() const {
    return m_dialog && m_dialog->isVisible();
}

QWidget* WorkProgress::dialog() const {
    return m_dialog;
}

void WorkProgress::report(qint64 done) {
    m_done = done;
    if (m_dialog && m_clock.elapsed() - m_textsAt >= kTextsEveryMs)
        updateTexts();
}

void WorkProgress::runEvents(std::chrono::milliseconds upTo) {
    showDialogWhenDue();
    if (upTo.count() > 0) {
        // Wakes the wait at the latest after upTo; any other event ends it earlier.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(upTo);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        QCoreApplication::processEvents();
    }
    m_lastEventsAt = m_clock.elapsed();
}

void WorkProgress::showDialogWhenDue() {
    if (m_dialog || m_clock.elapsed() < m_showAfter.count())
        return;
    auto* dialog = new ProgressDialog(m_window, [this] { cancel(); });
    dialog->setObjectName(QStringLiteral("WorkProgress"));
    dialog->setWindowTitle(m_title);
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    m_labelText = new QLabel(m_label, dialog);
    m_labelText->setObjectName(QStringLiteral("label"));
    m_labelText->setMinimumWidth(360);
    m_labelText->setWordWrap(true); // a long explanation wraps instead of widening the dialog past the screen
    layout->addWidget(m_labelText);
    m_bar = new QProgressBar(dialog);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    m_countText = new QLabel(dialog);
    m_countText->setObjectName(QStringLiteral("count"));
    row->addWidget(m_countText, 1);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    row->addWidget(cancelButton);
    layout->addLayout(row);
    m_dialog = dialog;
    updateTexts();
    if (m_cancelled)
        dialog->setEnabled(false);
    dialog->show();
}

void WorkProgress::updateTexts() {
    if (!m_bar)
        return;
    if (m_total > 0) {
        m_bar->show();
        m_bar->setRange(0, kBarSteps);
        m_bar->setValue(static_cast<int>(std::clamp<qint64>(m_done, 0, m_total) * kBarSteps / m_total));
        m_countText->setText(QStringLiteral("%1 из %2").arg(m_done).arg(m_total));
    } else {
        // No end known: the count says how far it is. (A moving bar would repaint the dialog without end.)
        m_bar->hide();
        m_countText->setText(QString::number(m_done));
    }
    m_textsAt = m_clock.elapsed();
}

bool WorkProgress::isEarlierWindow(const QWidget* widget) const {
    const QWidget* top = widget->window();
    return std::any_of(m_earlierWindows.begin(), m_earlierWindows.end(),
                       [top](const QPointer<QWidget>& w) { return w == top; });
}

bool WorkProgress::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType() || (type != QEvent::Close && !isInput(type)))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (isEarlierWindow(widget) || widget->window() == m_dialog)) {
        cancel();
        return true;
    }
    if (!isEarlierWindow(widget))
        return false;
    if (type == QEvent::Close) {
        // Refused: the work stops instead, and the window is closed again once it has.
        event->ignore();
        cancel();
        return true;
    }
    event->accept(); // answered, not handed on
    return true;
}
