#pragma once

#include <QByteArray>
#include <QImage>

class QIODevice;

enum class PictureKind { Bitmap, Jpeg, Icon, Unrecognised };

// Recognises a picture by its first bytes: "BM" a bitmap, FF D8 FF a JPEG, an icon file's type
// field (bytes 2-3, little-endian) of 0 or 1 an icon. Fewer than 3 bytes, or fewer than 6 when
// the first two tests fail, raise "Stream read error". The stream's position is kept.
PictureKind DetectPictureKind(QIODevice& stream);

// A Windows bitmap file, checked against its headers first; raises "Bitmap image is not valid", or
// pictureTooBig beyond kMaxDecodedPixels.
QImage decodeBitmap(const QByteArray& content);
// A Windows icon file's first image: the directory entry, its DIB header or PNG and the bytes they
// need are checked before Qt's reader sees them; raises "Icon image is not valid", or pictureTooBig.
QImage decodeIcon(const QByteArray& content);

// Decodes content completely, as the photo view would load and draw it at 130 px (a large JPEG at
// 1/8: all its data is still read); raises the decoder's error. Empty and unrecognised content pass.
void checkPictureContent(const QByteArray& content);
