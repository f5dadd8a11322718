#include "dbwidgets/Application.h"

#include "dataset/DbError.h"
#include "dbwidgets/LastChanceHandler.h"
#include "dbwidgets/MessageBoxes.h"

#include <QLibraryInfo>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {
    // Without the translations installed Qt's dialogs stay English; nothing else depends on them.
    if (m_qtTranslation.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslation);
}

namespace {

// A click into a window of ours that is not the active one activates it before the click is
// handled. A window manager activates a window as it is clicked, so the window's activation
// handlers have run before the click moves the focus; without one the platform's activation
// arrives after the click, and those handlers would move the focus away from the clicked box.
void activateClickedWindow(QWidget* clicked) {
    QWidget* window = clicked->window();
    if (window == QApplication::activeWindow() || QApplication::activePopupWidget() || !window->isVisible())
        return;
    // The windows Qt itself does not activate on a click.
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip ||
        window->windowFlags() & (Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint))
        return;
    QApplication::setActiveWindow(window);
}

} // namespace

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == QEvent::MouseButtonPress && event->spontaneous() && receiver->isWidgetType())
            activateClickedWindow(static_cast<QWidget*>(receiver));
        return QApplication::notify(receiver, event);
    } catch (...) {
        showEscapedError(std::current_exception());
        // The event counts as handled: the action that raised is abandoned.
        return true;
    }
}

int Application::run(const std::function<void()>& startUp) {
    try {
        startUp();
    } catch (...) {
        return LastChanceHandler::report(std::current_exception());
    }
    return exec();
}

QString Application::errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DbError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void Application::showEscapedError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const WaitCancelled&) {
        return; // the user's own choice
    } catch (...) {
    }
    MessageBoxes::showError(errorMessage(error));
}
