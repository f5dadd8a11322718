/*
 * Picks the guard directory by trying candidates in a fixed order and returning the first that
 * passes; the safety checks and the creation of fallback folders are left to fb::safefolder.
 */
#include "startup/GuardDirectory.h"

#include "fbclient/FbSafeFolder.h"

#include <unistd.h>

namespace startup {

QString GuardDirectory::resolve(const QString& guardName) {
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    // The runtime directory must also be writable and searchable by this process; it is used as it
    // is, never created.
    if (isSafe(runtimeDir) && ::access(runtimeDir.constData(), W_OK | X_OK) == 0)
        return QString::fromLocal8Bit(runtimeDir);

    const QByteArray home = homeFolder();
    if (!home.isEmpty()) {
        // Guard "tb_zarvik" on host "pc1" gives "<home>/.tb_zarvik-pc1".
        const QByteArray inHome = home + "/." + guardName.toLocal8Bit() + '-' +
                                  QByteArray::fromStdString(fb::safefolder::hostName());
        if (prepareFallback(inHome))
            return QString::fromLocal8Bit(inHome);
    }

    // Not QDir::tempPath(): TMPDIR must not move the guard of one user to several places.
    const QByteArray inTmp = "/tmp/" + guardName.toLocal8Bit() + '-' + QByteArray::number(::getuid());
    if (prepareFallback(inTmp))
        return QString::fromLocal8Bit(inTmp);
    // An empty string tells the caller no candidate was safe.
    return {};
}

bool GuardDirectory::isSafe(const QByteArray& path) {
    return fb::safefolder::isSafe(path.toStdString());
}

QByteArray GuardDirectory::homeFolder() {
    return QByteArray::fromStdString(fb::safefolder::homeFolder());
}

bool GuardDirectory::prepareFallback(const QByteArray& path) {
    return fb::safefolder::prepare(path.toStdString());
}

} // namespace startup
