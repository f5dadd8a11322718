// Behaves like a program's start-up around the single-instance guard and reports on stdout:
//   guard_probe <window class> [--minimized|--maximized]
// "second" on a second start (after asking the running window to restore), otherwise "unguarded" when
// the guard could not be taken (where a program shows its error box), "first", "winid <id>", and
// "restored <state>" each time a second start brought its window back.
#include "startup/Previnst.h"
#include "startup/RestoreServer.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString stateName(Qt::WindowStates state) {
    if (state & Qt::WindowMinimized)
        return QStringLiteral("minimized");
    if (state & Qt::WindowMaximized)
        return QStringLiteral("maximized");
    if (state & Qt::WindowFullScreen)
        return QStringLiteral("fullscreen");
    return QStringLiteral("normal");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: guard_probe <window class> [--minimized|--maximized]\n", stderr);
        return 2;
    }
    const QString windowClass = QString::fromLocal8Bit(argv[1]);
    const QString showAs = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    // The guard runs before the application object, as in the programs.
    if (Previnst::isSecondStart()) {
        Previnst::restoreRunningWindow(windowClass);
        say(QStringLiteral("second"));
        return 0;
    }
    Previnst::provideRuntimeDir();

    // Qt aborts without a display; the guard itself needs none.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!Previnst::unguardedReason().isEmpty())
        say(QStringLiteral("unguarded ") + Previnst::unguardedReason());

    QWidget window;
    window.setWindowTitle(QStringLiteral("guard probe ") + windowClass);
    window.resize(400, 300);
    if (startup::RestoreServer* server = Previnst::listen(&window, windowClass)) {
        QObject::connect(server, &startup::RestoreServer::restoreRequested, &window,
                         [&window] { say(QStringLiteral("restored ") + stateName(window.windowState())); });
    }
    if (showAs == u"--minimized")
        window.showMinimized();
    else if (showAs == u"--maximized")
        window.showMaximized();
    else
        window.show();
    say(QStringLiteral("first"));
    say(QStringLiteral("winid ") + QString::number(window.winId()));
    return app.exec();
}
