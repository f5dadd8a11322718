/*
 * Watches one window's activation events and calls the handler on the first activation, or when a
 * program window had the focus just before. The focus-window signal keeps that flag current, and
 * it updates only after the activation has been filtered.
 */
#include "forms/FormActivation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

FormActivation::FormActivation(QWidget* window, std::function<void()> handler)
    : QObject(window)
    , m_window(window)
    , m_handler(std::move(handler))
    , m_programWasActive(QGuiApplication::focusWindow() != nullptr) {
    window->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            [this](QWindow* now) { m_programWasActive = now != nullptr; });
}

bool FormActivation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        const bool first = !m_activatedBefore;
        m_activatedBefore = true;
        if (first || m_programWasActive)
            m_handler();
    }
    return QObject::eventFilter(watched, event);
}
