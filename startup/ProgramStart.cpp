#include "startup/ProgramStart.h"

#include "dbwidgets/Application.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/WindowsFonts.h"
#include "fbclient/FbClient.h"
#include "fbclient/FbError.h"
#include "fbclient/FbLockFolder.h"
#include "startup/Previnst.h"
#include "startup/TerminationSignals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Closing the main window ends the event loop. Qt's own rule (quit when the last window closes) lets a
// window without an owner, the photo window, keep the program running.
class MainWindowCloseEndsLoop : public QObject {
public:
    explicit MainWindowCloseEndsLoop(QWidget* window)
        : m_window(window) {
        window->installEventFilter(this);
    }
    ~MainWindowCloseEndsLoop() override {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Close) {
            // An accepted close hides the window before the close event's dispatch returns.
            m_closing = true;
            QTimer::singleShot(0, this, [this] { m_closing = false; });
        } else if (event->type() == QEvent::Hide && m_closing && !event->spontaneous()) {
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_closing = false;
};

} // namespace

int runProgram(int argc, char** argv, const ProgramIdentity& identity, ProgramParts& parts) {
    if (const auto answered = answerCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                                identity.command, std::cout, std::cerr))
        return *answered;

    // The engine's lock folder by the rule every program of ours shares; before any thread reads the
    // environment. A failure is shown once there is a window system.
    std::string lockFolderProblem;
    try {
        fb::lockfolder::provide();
    } catch (const fb::Error& e) {
        lockFolderProblem = e.what();
    }

    // Before any thread is started, so that every thread leaves these signals to it.
    TerminationSignals termination;
    if (Previnst::isSecondStart()) {
        Previnst::restoreRunningWindow(identity.windowClass);
        return 0;
    }
    Previnst::provideRuntimeDir();

    int rc = 0;
    {
        Application app(argc, argv);
        ApplicationTitle::set(identity.title);
        WindowsFonts::registerFonts();

        // Watched only from the loops that follow the start-up steps: an exit asked for before the
        // message loop runs would be forgotten when it starts.
        QSocketNotifier requests(termination.fd(), QSocketNotifier::Read);
        requests.setEnabled(false);
        std::unique_ptr<MainWindowCloseEndsLoop> closeEndsLoop;
        QObject::connect(&requests, &QSocketNotifier::activated, [&] {
            termination.take();
            requests.setEnabled(false);
            QWidget* main = closeEndsLoop ? parts.mainWindow() : nullptr;
            if (main && main->isVisible())
                main->close();
            QCoreApplication::exit(0);
        });

        // Never a silent end for want of a safe guard: the user is told and works without it.
        if (const QString reason = Previnst::unguardedReason(); !reason.isEmpty()) {
            requests.setEnabled(true); // a signal ends the box, too
            MessageBoxes::showError(reason);
            requests.setEnabled(false);
        }
        if (!lockFolderProblem.empty() && !termination.requested()) {
            requests.setEnabled(true);
            MessageBoxes::showError(QString::fromStdString(lockFolderProblem));
            requests.setEnabled(false);
            rc = 1;
        } else if (!termination.requested()) {
            rc = app.run([&] {
                try {
                    parts.createAll();
                } catch (...) {
                    requests.setEnabled(true); // a signal ends the error box, too
                    // The user has asked for the end already: no box for a start-up it cut short.
                    if (termination.requested())
                        return;
                    throw;
                }
                requests.setEnabled(true);
                if (termination.requested())
                    return; // the loop ends as soon as it runs
                closeEndsLoop = std::make_unique<MainWindowCloseEndsLoop>(parts.mainWindow());
                Previnst::listen(parts.mainWindow(), identity.windowClass);
                parts.mainWindow()->show();
            });
        }
        closeEndsLoop.reset();
        parts.destroyAll();
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
