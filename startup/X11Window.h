#pragma once

#include <QByteArray>

class QWidget;

namespace startup {

// X11 properties Qt does not expose per window. Does nothing on other platforms.
class X11Window {
public:
    // Replaces the class part of WM_CLASS, so the window can be found by its class name
    // (Qt puts the application name there). The instance part stays as Qt set it.
    static void setWindowClass(QWidget* window, const QByteArray& windowClass);
};

} // namespace startup
