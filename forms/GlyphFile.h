#pragma once

#include <QPixmap>
#include <QString>

#include <stdexcept>

// A picture file that could not be read; the text is what the user sees.
class PictureFileError : public std::runtime_error {
public:
    explicit PictureFileError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// A button glyph read from a Windows bitmap file, anew at every call, the path taken relative to the
// current directory at that moment. The colour of the bottom-left pixel is drawn transparent.
// Throws PictureFileError: "Cannot open file "<full path>". <reason>" when the file cannot be opened
// or is no regular file (a FIFO, a device, a folder: refused without waiting on it), "Bitmap image is
// not valid" when it holds no complete bitmap.
QPixmap loadGlyphFile(const QString& path);
