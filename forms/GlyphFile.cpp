#include "forms/GlyphFile.h"

#include "forms/BitmapFile.h"
#include "forms/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cerrno>
#include <cstring>

namespace {

// A glyph is a few hundred bytes; anything near this is no glyph.
constexpr qint64 kMaxGlyphFileBytes = 16LL * 1024 * 1024;

QByteArray readGlyphFile(const QString& fullPath) {
    try {
        RegularFile file(fullPath);
        if (file.size() > kMaxGlyphFileBytes)
            throw FileReadError(QString::fromLocal8Bit(std::strerror(EFBIG)));
        return file.readAll();
    } catch (const FileReadError& e) {
        throw PictureFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath, e.reason()));
    }
}

} // namespace

QPixmap loadGlyphFile(const QString& path) {
    const QString fullPath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QByteArray bytes = readGlyphFile(fullPath);
    BitmapFile::Decoded decoded = BitmapFile::decode(bytes);
    if (decoded.verdict != BitmapFile::Verdict::Valid)
        throw PictureFileError(QStringLiteral("Bitmap image is not valid"));

    QImage image = decoded.image.convertToFormat(QImage::Format_ARGB32);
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
