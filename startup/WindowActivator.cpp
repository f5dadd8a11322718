#include "startup/WindowActivator.h"

#include <QWidget>

namespace startup {

void WindowActivator::bringToFront(QWidget* window) {
    // Like SW_RESTORE: minimised or maximised, the window returns to its normal state.
    const Qt::WindowStates state = window->windowState();
    if (state & (Qt::WindowMinimized | Qt::WindowMaximized))
        window->setWindowState(state & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace startup
