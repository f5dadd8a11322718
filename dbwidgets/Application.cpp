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

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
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
    MessageBoxes::showError(errorMessage(error));
}
