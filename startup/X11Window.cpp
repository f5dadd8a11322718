/*
 * Rewrites the WM_CLASS property of a widget's native X11 window through the XCB connection Qt
 * uses, keeping the instance part and replacing the class part. Without XCB compiled in, or when
 * the application does not run on X11, it does nothing.
 */
#include "startup/X11Window.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

#ifdef ZARVIK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace startup {

#ifdef ZARVIK_HAVE_XCB
namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

QByteArray wmClassInstance(xcb_connection_t* conn, xcb_window_t window) {
    QByteArray instance;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(conn, cookie, nullptr)) {
        const char* value = static_cast<const char*>(xcb_get_property_value(reply));
        instance = QByteArray(value, xcb_get_property_value_length(reply));
        std::free(reply);
    }
    // Only the instance, up to the first zero byte, is kept: "app\0App\0" gives "app".
    instance.truncate(instance.indexOf('\0') < 0 ? instance.size() : instance.indexOf('\0'));
    // With no instance set, the executable's file name takes its place.
    if (instance.isEmpty())
        instance = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
    return instance;
}

} // namespace
#endif

void X11Window::setWindowClass(QWidget* window, const QByteArray& windowClass) {
#ifdef ZARVIK_HAVE_XCB
    xcb_connection_t* conn = x11Connection();
    // A widget without a native window yet is skipped; WindowClassTag calls again on WinIdChange.
    if (!conn || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Both parts end in a zero byte, as WM_CLASS requires.
    const QByteArray value = wmClassInstance(conn, id) + '\0' + windowClass + '\0';
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(value.size()), value.constData());
    // Flushing sends the change at once instead of leaving it queued on the connection.
    xcb_flush(conn);
#else
    Q_UNUSED(window);
    Q_UNUSED(windowClass);
#endif
}

} // namespace startup
