#pragma once

#include <QApplication>
#include <QTranslator>

#include <exception>
#include <functional>

// The application object. The one place where an error escaping any event handler becomes the
// standard error box; the event loop then goes on. Qt's own dialogs and buttons speak Russian,
// whatever the user's locale, as the rest of the interface does.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs the start-up steps, then the event loop. An error escaping the start-up goes to the
    // last-chance handler, and the result is its exit code.
    int run(const std::function<void()>& startUp);

    // The text the standard error box shows for an escaped error.
    static QString errorMessage(std::exception_ptr error);
    static void showEscapedError(std::exception_ptr error);

private:
    QTranslator m_qtTranslation;
};
