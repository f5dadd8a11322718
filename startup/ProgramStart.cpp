#include "startup/ProgramStart.h"

#include "dbwidgets/Application.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/WindowsFonts.h"
#include "fbclient/FbClient.h"
#include "startup/Previnst.h"

#include <QWidget>

int runProgram(int argc, char** argv, const ProgramIdentity& identity, ProgramParts& parts) {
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
        // Never a silent end for want of a safe guard: the user is told and works without it.
        if (const QString reason = Previnst::unguardedReason(); !reason.isEmpty())
            MessageBoxes::showError(reason);
        rc = app.run([&] {
            parts.createAll();
            Previnst::listen(parts.mainWindow(), identity.windowClass);
            parts.mainWindow()->show();
        });
        parts.destroyAll();
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
