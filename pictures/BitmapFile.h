#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Windows bitmaps checked by our own reading of their headers before Qt's reader sees them: Qt's
// reader returns an image for a file cut short and leaves the missing rows as the heap held them.
namespace BitmapFile {

// TooBig: beyond kMaxDecodedPixels (pictures/PictureError.h).
enum class Verdict { Valid, Invalid, TooBig };

struct Decoded {
    Verdict verdict = Verdict::Invalid;
    QSize size;   // the header's size once it was read (for TooBig)
    QImage image; // only when Valid
};

// Bytes in one row of a device-independent bitmap: rows are padded to 32 bits.
constexpr qint64 rowBytes(qint64 width, int bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// A Windows bitmap file ("BM", file header, info header of 12, 40, 64, 108 or 124 bytes, bit
// fields, palette, pixels). Uncompressed pixel data must be complete. RLE4/RLE8 data is walked and
// decoded here: it must end with its end-of-bitmap code or cover every row before the content ends;
// pixels it skips are colour 0.
Decoded decode(const QByteArray& content);

} // namespace BitmapFile

// The bitmap with every pixel of its bottom-left colour made transparent (button glyphs, and bitmaps
// in the photo window).
QImage withBottomLeftTransparent(const QImage& bitmap);
