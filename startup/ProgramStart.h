#pragma once

#include "startup/CommandLine.h"

#include <QString>

class QWidget;

// What a program creates at start, in order, and destroys in reverse order at the end.
class ProgramParts {
public:
    virtual ~ProgramParts() = default;
    // Creates the main window first (hidden), then the data module, then any further windows.
    // Throws when a part cannot be created; what exists by then is destroyed by destroyAll.
    virtual void createAll() = 0;
    virtual QWidget* mainWindow() const = 0;
    virtual void destroyAll() = 0;
};

struct ProgramIdentity {
    ProgramCommand command; // the command's name and what it is, for --help and --version
    QString title;          // the application title
    QString windowClass;    // the main window's class, by which a second start finds it
};

// The start-up sequence of both programs: the command line (--help, --version: answered, nothing
// started); the single-instance guard; on a second start the running window is restored and the
// process ends with 0. Without a safe place for the guard the standard error box says so and the
// program runs unguarded. On a first start: the application object, the title, the parts, the message
// loop; 0 after a normal end, 1 after a failed creation (shown in the "Application Error" box).
// Closing the main window ends the loop whatever other windows of the program are open; SIGTERM,
// SIGINT and SIGHUP close it the same way (0), also when they arrive during the start-up.
int runProgram(int argc, char** argv, const ProgramIdentity& identity, ProgramParts& parts);
