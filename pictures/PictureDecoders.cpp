/*
 * Recognises picture content by its leading bytes and turns it into a Picture, checking bitmap and
 * icon content against its own reading of their headers before pixels are allocated.
 * DetectPictureKind feeds pictureKindOf, whose result chooses the branch of decodePicture.
 * decodeIcon runs checkIcon first and only then hands the bytes to Qt's reader, expecting the size
 * checkIcon found. checkPictureContent chains these and forces a decode through imageCovering.
 */
#include "pictures/PictureDecoders.h"

#include "pictures/BitmapFile.h"
#include "pictures/JpegImage.h"
#include "pictures/PictureError.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Puts the stream back where it was, also when the test fails.
class PositionKeeper {
public:
    // The position is taken at construction, so the keeper must exist before any read; the
    // destructor's seek also runs when readExactly throws.
    explicit PositionKeeper(QIODevice& stream)
        : m_stream(stream)
        , m_position(stream.pos()) {}
    ~PositionKeeper() { m_stream.seek(m_position); }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    QIODevice& m_stream;
    qint64 m_position;
};

// Seeks to 0 before each read rather than reading on, so both reads in DetectPictureKind see the
// first bytes; a failed seek or a short read throws.
void readExactly(QIODevice& stream, unsigned char* buffer, qint64 count) {
    if (!stream.seek(0) || stream.read(reinterpret_cast<char*>(buffer), count) != count)
        throw PictureError("Stream read error");
}

// What an icon file's first image needs, by our own reading of its directory and headers, so that
// Qt's reader never seeks outside the content nor returns rows it could not read.
struct IconCheck {
    BitmapFile::Verdict verdict = BitmapFile::Verdict::Invalid;
    QSize size;
};

quint32 le32(const unsigned char* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
unsigned le16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
quint32 be32(const unsigned char* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

IconCheck checkIcon(const QByteArray& content) {
    using BitmapFile::Verdict;
    IconCheck result;
    const auto* d = reinterpret_cast<const unsigned char*>(content.constData());
    const qint64 size = content.size();
    constexpr qint64 kDirectory = 6, kEntry = 16, kInfoHeader = 40;
    // Needs the 6-byte directory header and at least one 16-byte entry, with reserved word 0 and
    // type 1.
    if (size < kDirectory + kEntry || le16(d) != 0 || le16(d + 2) != 1)
        return result;
    const qint64 count = le16(d + 4);
    // With count 3 the directory takes 6 + 3 * 16 = 54 bytes.
    if (count == 0 || size < kDirectory + count * kEntry)
        return result;
    // Qt's reader shows the first image.
    const unsigned char* entry = d + kDirectory;
    const qint64 bytes = le32(entry + 8), offset = le32(entry + 12);
    // The image must start after the whole directory and end inside the content; comparing bytes
    // with size - offset avoids an addition that could overflow. With size 1000 and offset 54, at
    // most 946 bytes are allowed.
    if (offset < kDirectory + count * kEntry || offset > size || bytes > size - offset)
        return result;
    const unsigned char* image = d + offset;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG: only the IHDR width and height are read. The product is taken in qint64, so two values
    // up to INT_MAX cannot overflow it.
    if (bytes >= 8 && std::equal(png, png + 8, image)) {
        // signature, then the IHDR chunk: length 13, type, width, height
        if (bytes < 8 + 8 + 13 || be32(image + 8) != 13 || std::memcmp(image + 12, "IHDR", 4) != 0)
            return result;
        const qint64 w = be32(image + 16), h = be32(image + 20);
        if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX)
            return result;
        result.size = QSize(static_cast<int>(w), static_cast<int>(h));
        result.verdict = w * h > kMaxDecodedPixels ? Verdict::TooBig : Verdict::Valid;
        return result;
    }
    // Otherwise the entry must be an uncompressed DIB whose header size field is 40.
    if (bytes < kInfoHeader || le32(image) != kInfoHeader)
        return result;
    const qint32 headerWidth = static_cast<qint32>(le32(image + 4));
    const qint32 headerHeight = static_cast<qint32>(le32(image + 8));
    // A bit count of 0 in the header falls back to the directory entry's bit count.
    const unsigned bitCount = le16(image + 14) ? le16(image + 14) : le16(entry + 6);
    const quint32 compression = le32(image + 16), used = le32(image + 32);
    if (le16(image + 12) != 1 || compression != 0)
        return result;
    const int bits = static_cast<int>(bitCount);
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32))
        return result; // Qt's reader has no 16-bit icons
    // No palette above 8 bits; otherwise the used count, or 2^bits when it is 0. For 4 bits with
    // used 0 that gives 16 colours of 4 bytes each.
    const qint64 colours = bits > 8 ? 0 : (used ? qint64(used) : qint64(1) << bits);
    if (colours > 256 || (bits == 1 && colours != 2))
        return result;
    // The directory's size wins; 0 there means the header's (the header's height counts the mask).
    const qint64 w = entry[0] ? qint64(entry[0]) : qint64(headerWidth);
    // The header height counts the colour rows and the mask rows, so it is halved: 512 gives 256.
    // A directory byte of 0 means the header's value.
    const qint64 h = entry[1] ? qint64(entry[1]) : qint64(headerHeight / 2);
    if (w <= 0 || h <= 0)
        return result;
    result.size = QSize(static_cast<int>(w), static_cast<int>(h));
    // The pixel bound is checked first, so the byte count below works on bounded w and h.
    if (w * h > kMaxDecodedPixels) {
        result.verdict = Verdict::TooBig;
        return result;
    }
    // Bytes needed: header, palette, then h rows of colour data plus h rows of the 1-bit mask.
    const qint64 need =
        kInfoHeader + colours * 4 + h * (BitmapFile::rowBytes(w, bits) + BitmapFile::rowBytes(w, 1));
    if (need > size - offset)
        return result;
    result.verdict = Verdict::Valid;
    return result;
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
    // The icon test needs six bytes; the type word is at bytes 2-3.
    readExactly(stream, head, 6);
    const unsigned type = head[2] | (head[3] << 8);
    if (type == 0 || type == 1)
        return PictureKind::Icon;
    return PictureKind::None;
}

PictureKind pictureKindOf(const QByteArray& content) {
    // Empty content counts as a bitmap, so decodePicture gives the empty bitmap instead of failing
    // the 3-byte read.
    if (content.isEmpty())
        return PictureKind::Bitmap;
    QBuffer stream;
    stream.setData(content);
    stream.open(QIODevice::ReadOnly);
    return DetectPictureKind(stream);
}

QImage decodeBitmap(const QByteArray& content) {
    BitmapFile::Decoded decoded = BitmapFile::decode(content);
    if (decoded.verdict == BitmapFile::Verdict::TooBig)
        throw pictureTooBig(decoded.size);
    if (decoded.verdict != BitmapFile::Verdict::Valid)
        throw PictureError("Bitmap image is not valid");
    return std::move(decoded.image);
}

QImage decodeIcon(const QByteArray& content) {
    const IconCheck check = checkIcon(content);
    if (check.verdict == BitmapFile::Verdict::TooBig)
        throw pictureTooBig(check.size);
    if (check.verdict != BitmapFile::Verdict::Valid)
        throw PictureError("Icon image is not valid");
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setDecideFormatFromContent(false);
    // Qt's own limit is turned off because checkIcon bounded the pixel count. The size comparison
    // then rejects a result that differs from the checked first image.
    reader.setAllocationLimit(0); // the size was bounded above
    const QImage image = reader.read();
    if (image.isNull() || image.size() != check.size)
        throw PictureError("Icon image is not valid");
    return image;
}

Picture decodePicture(const QByteArray& content, PictureKind kind) {
    switch (kind) {
    case PictureKind::Bitmap:
        return Picture::bitmap(content.isEmpty() ? QImage() : decodeBitmap(content));
    case PictureKind::Jpeg:
        // Constructing JpegImage reads the header, so header errors are raised here; pixels wait
        // until drawn.
        return Picture::jpeg(std::make_shared<const JpegImage>(content));
    case PictureKind::Icon:
        return Picture::icon(content);
    case PictureKind::None:
        break;
    }
    return {};
}

void checkPictureContent(const QByteArray& content) {
    // Forces the work a 130-pixel view would do: a bitmap is decoded by decodePicture, an icon by
    // image, a JPEG at its covering scale. A None kind gives no graphic and returns an empty
    // image. Only the exceptions matter; the image is discarded.
    decodePicture(content, pictureKindOf(content)).imageCovering(QSize(130, 130));
}
