#pragma once

#include <QString>

#include <exception>

// Errors that escape before the event loop runs: one "Application Error" box, then exit code 1.
class LastChanceHandler {
public:
    static constexpr const char* boxName = "applicationErrorBox";
    static constexpr int exitCode = 1;

    // Shows the box and returns the exit code; the caller returns it from main.
    static int report(std::exception_ptr error);

    // "Exception <class> in module <file> at <address>.\n<message>[.]"
    static QString formatText(const QString& className, const QString& moduleName, quintptr address,
                              const QString& message);
    // Demangled type name of the exception held, "DbError" for a DbError.
    static QString className(std::exception_ptr error);
    // C++ has no throw address: the exception type's type_info address relative to the program's
    // load address stands in for it, which identifies the error kind within one build.
    static quintptr relativeAddress(std::exception_ptr error);
};
