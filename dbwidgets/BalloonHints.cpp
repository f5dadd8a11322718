/*
 * Replaces tooltips with a balloon by filtering every event in the application. A ToolTip event on
 * a widget with hint text shows the balloon and is consumed. Leaving or hiding that widget, or a
 * click, key press, wheel turn or window deactivation, hides it. The single BalloonTip is created
 * on first use and reused, and a single-shot timer hides it after a time that grows with the text.
 */
#include "dbwidgets/BalloonHints.h"

#include "dbwidgets/BalloonTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QWidget>

BalloonHints::BalloonHints(QObject* owner)
    : QObject(owner) {
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &BalloonHints::hideHint);
    qApp->installEventFilter(this);
}

BalloonHints::~BalloonHints() {
    if (qApp)
        qApp->removeEventFilter(this);
}

BalloonTip* BalloonHints::visibleBalloon() const {
    return m_tip && m_tip->isVisible() ? m_tip.get() : nullptr;
}

void BalloonHints::showHint(const QString& text, QPoint globalPos, QWidget* over) {
    if (text.isEmpty()) {
        hideHint();
        return;
    }
    if (!m_tip)
        m_tip = std::make_unique<BalloonTip>();
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Remembers the widget so that its own Leave or Hide event hides the hint; the QPointer
    // becomes null if that widget is destroyed.
    m_over = over;
    m_tip->setText(text);
    m_tip->showAt(globalPos, screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    // The same time as the standard tooltip stays up: 10 s plus 40 ms a character.
    m_hideTimer.start(10000 + 40 * static_cast<int>(text.size()));
}

void BalloonHints::hideHint() {
    m_hideTimer.stop();
    m_over = nullptr;
    if (m_tip)
        m_tip->hide();
}

bool BalloonHints::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            break;
        showHint(widget->toolTip(), static_cast<QHelpEvent*>(event)->globalPos(), widget);
        // Returning true consumes the event, so the standard tooltip never appears.
        return true;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        if (watched == m_over)
            hideHint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        if (visibleBalloon())
            hideHint();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
