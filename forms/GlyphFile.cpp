#include "forms/GlyphFile.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole file; 0, or the system's error number when it cannot be opened or read.
int readFile(const QString& path, QByteArray& out) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                out.append(buffer, n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    ::close(fd);
    return error;
}

} // namespace

QPixmap loadGlyphFile(const QString& path) {
    const QString fullPath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QByteArray bytes;
    if (const int error = readFile(fullPath, bytes)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        throw PictureFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath, reason));
    }
    QImage image;
    if (!bytes.startsWith("BM") || !image.loadFromData(bytes, "BMP") || image.isNull())
        throw PictureFileError(QStringLiteral("Bitmap image is not valid"));

    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == transparent)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(image);
}
