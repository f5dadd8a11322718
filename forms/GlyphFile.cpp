/*
 * Reads a glyph file through RegularFile with a size cap, decodes it as a Windows bitmap and makes
 * its bottom-left colour transparent; read failures and invalid bitmaps both surface as
 * PictureFileError.
 */
#include "forms/GlyphFile.h"

#include "forms/RegularFile.h"
#include "pictures/BitmapFile.h"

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
        // Checked before any read, so an oversized file is refused without allocating its size;
        // the reason shown is the system's file-too-large text.
        if (file.size() > kMaxGlyphFileBytes)
            throw FileReadError(QString::fromLocal8Bit(std::strerror(EFBIG)));
        return file.readAll();
    } catch (const FileReadError& e) {
        throw PictureFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath, e.reason()));
    }
}

} // namespace

QPixmap loadGlyphFile(const QString& path) {
    // Resolved against the current directory at call time, so the message names a clean absolute
    // path.
    const QString fullPath = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QByteArray bytes = readGlyphFile(fullPath);
    BitmapFile::Decoded decoded = BitmapFile::decode(bytes);
    if (decoded.verdict != BitmapFile::Verdict::Valid)
        throw PictureFileError(QStringLiteral("Bitmap image is not valid"));
    return QPixmap::fromImage(withBottomLeftTransparent(decoded.image));
}
