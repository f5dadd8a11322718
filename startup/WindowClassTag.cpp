#include "startup/WindowClassTag.h"

#include "startup/X11Window.h"

#include <QEvent>
#include <QWidget>

namespace startup {

WindowClassTag::WindowClassTag(QWidget* window, const QByteArray& windowClass)
    : QObject(window)
    , m_window(window)
    , m_windowClass(windowClass) {
    window->installEventFilter(this);
    // Without a native window yet, WinIdChange arrives once Qt creates it, before it is mapped.
    X11Window::setWindowClass(m_window, m_windowClass);
}

bool WindowClassTag::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WinIdChange)
        X11Window::setWindowClass(m_window, m_windowClass);
    return QObject::eventFilter(watched, event);
}

} // namespace startup
