#pragma once

#include "pictures/Picture.h"

#include <QByteArray>
#include <QImage>

class QIODevice;

// Recognises a picture by its first bytes: "BM" a bitmap, FF D8 FF a JPEG, an icon file's type
// field (bytes 2-3, little-endian) of 0 or 1 an icon, anything else None. Fewer than 3 bytes, or
// fewer than 6 when the first two tests fail, raise "Stream read error". The stream's position is
// kept.
PictureKind DetectPictureKind(QIODevice& stream);
// The same for content held in memory; empty content is a bitmap (the empty one of a field without
// a photo).
PictureKind pictureKindOf(const QByteArray& content);

// A Windows bitmap file, checked against its headers first; raises "Bitmap image is not valid", or
// pictureTooBig beyond kMaxDecodedPixels.
QImage decodeBitmap(const QByteArray& content);
// A Windows icon file's first image: the directory entry, its DIB header or PNG and the bytes they
// need are checked before Qt's reader sees them; raises "Icon image is not valid", or pictureTooBig.
QImage decodeIcon(const QByteArray& content);

// The picture content of that kind (pictureKindOf) holds, as a view loads it: a bitmap decoded now
// (an empty one for empty content), a JPEG with its header read and its pixels decoded when drawn,
// an icon's bytes decoded when drawn, no graphic for None. Raises the decoder's error.
Picture decodePicture(const QByteArray& content, PictureKind kind);

// Decodes content completely, as the photo view would load and draw it at 130 px (a large JPEG at
// 1/8: all its data is still read); raises the decoder's error. Empty and unrecognised content pass.
void checkPictureContent(const QByteArray& content);
