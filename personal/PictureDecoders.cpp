/*
 * Recognises picture content by its leading bytes and decodes it with the matching decoder;
 * failures become PictureError. checkPictureContent ties the two together. It detects the kind on
 * an in-memory stream, then decodes and discards the image, so its only result is whether it
 * throws.
 */
#include "personal/PictureDecoders.h"

#include "personal/JpegImage.h"
#include "personal/PictureError.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// Puts the stream back where it was, also when the test fails.
class PositionKeeper {
public:
    explicit PositionKeeper(QIODevice& stream)
        : m_stream(stream)
        , m_position(stream.pos()) {}
    // Runs on every exit, so the caller's stream position is restored even after readExactly
    // throws.
    ~PositionKeeper() { m_stream.seek(m_position); }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    QIODevice& m_stream;
    qint64 m_position;
};

void readExactly(QIODevice& stream, unsigned char* buffer, qint64 count) {
    // Each read starts from offset 0, so the second call in DetectPictureKind reads the first six
    // bytes again rather than the next six.
    if (!stream.seek(0) || stream.read(reinterpret_cast<char*>(buffer), count) != count)
        throw PictureError("Stream read error");
}

QImage decodeWith(const QByteArray& content, const char* format) {
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

} // namespace

PictureKind DetectPictureKind(QIODevice& stream) {
    PositionKeeper keeper(stream);
    unsigned char head[6];
    readExactly(stream, head, 3);
    if (head[0] == 'B' && head[1] == 'M')
        return PictureKind::Bitmap;
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return PictureKind::Jpeg;
    readExactly(stream, head, 6);
    // Only bytes 2 and 3 decide this test, so any content that fails the first two tests and has 0
    // or 1 there counts as an icon.
    const unsigned type = head[2] | (head[3] << 8);
    if (type == 0 || type == 1)
        return PictureKind::Icon;
    return PictureKind::Unrecognised;
}

QImage decodeBitmap(const QByteArray& content) {
    QImage image = decodeWith(content, "bmp");
    if (image.isNull())
        throw PictureError("Bitmap image is not valid");
    return image;
}

QImage decodeIcon(const QByteArray& content) {
    QImage image = decodeWith(content, "ico");
    if (image.isNull())
        throw PictureError("Icon image is not valid");
    return image;
}

void checkPictureContent(const QByteArray& content) {
    // Empty content returns before detection, whose three-byte read would otherwise throw. One or
    // two bytes still throw "Stream read error".
    if (content.isEmpty())
        return;
    QBuffer stream;
    stream.setData(content);
    stream.open(QIODevice::ReadOnly);
    switch (DetectPictureKind(stream)) {
    case PictureKind::Bitmap:
        decodeBitmap(content);
        break;
    case PictureKind::Jpeg: {
        const JpegImage jpeg(content);
        // Builds the JPEG from its header, then picks the scale that covers 130 by 130. The image
        // itself is discarded.
        jpeg.decodeCovering(QSize(130, 130));
        break;
    }
    case PictureKind::Icon:
        decodeIcon(content);
        break;
    case PictureKind::Unrecognised:
        break;
    }
}
