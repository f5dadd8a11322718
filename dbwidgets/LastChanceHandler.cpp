/*
 * Builds and shows the final error box for an exception that escaped. The text is made from the
 * exception's demangled class name, the program's file name, an address worked out from the
 * exception's type, and the application's message for the error. report shows the box only when a
 * Qt application object exists, and returns the exit code either way.
 */
#include "dbwidgets/LastChanceHandler.h"

#include "dbwidgets/Application.h"
#include "dbwidgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

const std::type_info* heldType(std::exception_ptr error) {
    try {
        // Rethrowing inside catch(...) makes the held exception the one being handled, which is
        // the exception whose type the ABI call reports.
        std::rethrow_exception(error);
    } catch (...) {
        return abi::__cxa_current_exception_type();
    }
}

QString programFileName() {
    const QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty())
        return QFileInfo(path).fileName();
    // Used when Qt gives no path for the program file.
    return QStringLiteral("unknown");
}

} // namespace

int LastChanceHandler::report(std::exception_ptr error) {
    const QString text = formatText(className(error), programFileName(), relativeAddress(error),
                                    Application::errorMessage(error));
    if (QCoreApplication::instance()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
        MessageBoxes::keepButtonTexts(box);
        box.setObjectName(QString::fromLatin1(boxName));
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
    return exitCode;
}

QString LastChanceHandler::formatText(const QString& className, const QString& moduleName, quintptr address,
                                      const QString& message) {
    QString text =
        QStringLiteral("Exception %1 in module %2 at %3.")
            .arg(className, moduleName, QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper());
    QString line = message;
    // Whatever the message ends with (a blank, a line break), it gets its full stop unless it has one.
    if (!line.isEmpty() && !line.endsWith(QLatin1Char('.')))
        line += QLatin1Char('.');
    return text + QLatin1Char('\n') + line;
}

QString LastChanceHandler::className(std::exception_ptr error) {
    const std::type_info* type = heldType(error);
    if (!type)
        return QStringLiteral("Exception");
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    // When demangling fails (nonzero status or a null result), the raw type name is used; the
    // unique_ptr frees the demangled buffer.
    if (status == 0 && name)
        return QString::fromLatin1(name.get());
    return QString::fromLatin1(type->name());
}

quintptr LastChanceHandler::relativeAddress(std::exception_ptr error) {
    const std::type_info* type = heldType(error);
    Dl_info program{};
    // The program's load base comes from dladdr on report's own address; the result is 0 when the
    // type or the base cannot be found.
    if (!type || !dladdr(reinterpret_cast<void*>(&LastChanceHandler::report), &program) || !program.dli_fbase)
        return 0;
    return reinterpret_cast<quintptr>(type) - reinterpret_cast<quintptr>(program.dli_fbase);
}
