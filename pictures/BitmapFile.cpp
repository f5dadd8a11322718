/*
 * Validates a Windows bitmap by parsing its headers here before any decoder allocates pixels.
 * readHeader accepts a fixed set of header sizes, bit depths and compressions, and works out where
 * the palette and pixels start. decode then checks that the pixel data is complete, applies the
 * pixel bound, and decodes RLE here or passes uncompressed data to Qt's reader. The result must
 * match the header's size. withBottomLeftTransparent is a separate helper for decoded bitmaps.
 */
#include "pictures/BitmapFile.h"

#include "pictures/PictureError.h"

#include <QBuffer>
#include <QImageReader>

#include <climits>
#include <optional>

namespace BitmapFile {
namespace {

// The file header is 14 bytes, and the info header's size field follows it directly. The codes are
// the info header's compression values.
constexpr qint64 kFileHeader = 14;
constexpr int kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Little-endian fields of the content, checked against its end.
class Bytes {
public:
    explicit Bytes(const QByteArray& content)
        : m_data(reinterpret_cast<const unsigned char*>(content.constData()))
        , m_size(content.size()) {}
    qint64 size() const { return m_size; }
    // Written as count <= size - offset so that offset + count cannot overflow. Every reader below
    // relies on an earlier has() check for its range.
    bool has(qint64 offset, qint64 count) const {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    unsigned byte(qint64 offset) const { return m_data[offset]; }
    unsigned u16(qint64 o) const { return m_data[o] | (m_data[o + 1] << 8); }
    quint32 u32(qint64 o) const {
        return quint32(m_data[o]) | (quint32(m_data[o + 1]) << 8) | (quint32(m_data[o + 2]) << 16) |
               (quint32(m_data[o + 3]) << 24);
    }
    qint32 i32(qint64 o) const { return static_cast<qint32>(u32(o)); }
    const unsigned char* at(qint64 offset) const { return m_data + offset; }

private:
    const unsigned char* m_data;
    qint64 m_size;
};

struct Header {
    qint64 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // negative: rows top-down
    int bitCount = 0;
    int compression = kRgb;
    qint64 colours = 0;      // palette entries
    qint64 paletteStart = 0; // where the palette is read
    int paletteEntry = 4;    // bytes per palette entry
    qint64 pixelStart = 0;
};

// Masks whose shifted value plus one overflows are refused, as Qt's reader does.
bool usableMask(quint32 mask) {
    while (mask && !(mask & 1))
        mask >>= 1;
    return mask != 0xFFFFFFFFu;
}

// Any header not accepted gives nullopt, which decode reports as Invalid. At least 18 bytes are
// needed before any field is read.
std::optional<Header> readHeader(const Bytes& b) {
    if (!b.has(0, kFileHeader + 4) || b.byte(0) != 'B' || b.byte(1) != 'M')
        return std::nullopt;
    Header h;
    const qint64 offBits = b.u32(10);
    h.headerSize = b.u32(kFileHeader);
    const qint64 info = kFileHeader;
    unsigned planes = 0;
    // Here the width is a signed 16-bit value, so a width above 32767 reads as negative and is
    // refused below.
    if (h.headerSize == 12) { // the OS/2 core header: 16-bit sizes, 3-byte palette entries
        if (!b.has(info, 12))
            return std::nullopt;
        h.width = static_cast<qint16>(b.u16(info + 4));
        h.height = static_cast<qint16>(b.u16(info + 6));
        planes = b.u16(info + 8);
        h.bitCount = static_cast<int>(b.u16(info + 10));
        h.paletteEntry = 3;
    } else if (h.headerSize == 40 || h.headerSize == 64 || h.headerSize == 108 || h.headerSize == 124) {
        if (!b.has(info, h.headerSize))
            return std::nullopt;
        h.width = b.i32(info + 4);
        h.height = b.i32(info + 8);
        planes = b.u16(info + 12);
        h.bitCount = static_cast<int>(b.u16(info + 14));
        // Codes above 3, such as embedded JPEG or PNG, are refused.
        const quint32 compression = b.u32(info + 16);
        if (compression > kBitFields)
            return std::nullopt;
        h.compression = static_cast<int>(compression);
        h.colours = b.u32(info + 32);
    } else {
        return std::nullopt;
    }
    const int bits = h.bitCount;
    if (planes != 1 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return std::nullopt;
    const int c = h.compression;
    if (!(c == kRgb || (c == kRle8 && bits == 8) || (c == kRle4 && bits == 4) ||
          (c == kBitFields && (bits == 16 || bits == 32))))
        return std::nullopt;
    // A height of INT_MIN is refused because its row count, 2147483648, would not fit the int of a
    // QSize.
    if (h.width <= 0 || h.height == 0 || h.height == INT_MIN)
        return std::nullopt;
    if (h.height < 0 && (c == kRle8 || c == kRle4)) // run-length data is always bottom-up
        return std::nullopt;

    qint64 end = info + h.headerSize;
    // A 40- or 64-byte header is followed by three masks. A 108- or 124-byte header holds four
    // masks, alpha included, from offset 40 of the info header.
    if (c == kBitFields && h.headerSize < 108) { // three masks follow a short header
        if (!b.has(end, 12))
            return std::nullopt;
        for (int i = 0; i < 3; ++i)
            if (!usableMask(b.u32(end + 4 * i)))
                return std::nullopt;
        end += 12;
    } else if (c == kBitFields) {
        for (int i = 0; i < 4; ++i)
            if (!usableMask(b.u32(info + 40 + 4 * i)))
                return std::nullopt;
    }
    // Example: 4 bits with colours 0 gives 16 entries. After a 40-byte header they start at 54 and
    // take 64 bytes, so the pixel data cannot start before 118.
    if (bits <= 8) {
        if (h.colours == 0)
            h.colours = qint64(1) << bits;
        if (h.colours > 256)
            return std::nullopt;
        // Qt reads the palette right after the first 40 bytes of a long header.
        h.paletteStart = info + qMin<qint64>(h.headerSize, 40);
        const qint64 paletteBytes = h.colours * h.paletteEntry;
        if (!b.has(h.paletteStart, paletteBytes))
            return std::nullopt;
        end = qMax(end, h.paletteStart + paletteBytes);
    } else {
        h.colours = 0;
    }
    // A data offset inside the headers is bogus; the pixels then follow them.
    h.pixelStart = qMax(end, offBits);
    return h;
}

// Walks (and with an image, decodes) RLE4/RLE8 data. True when it ends with end-of-bitmap or has
// given every row before the data runs out.
bool walkRle(const Bytes& b, const Header& h, QImage* image) {
    const bool four = h.compression == kRle4;
    const qint64 w = h.width, rows = h.height;
    qint64 p = h.pixelStart;
    qint64 x = 0, y = 0; // y counts from the bottom row
    // y counts rows from the bottom, and scanLine(rows - 1 - y) flips that to Qt's top-down order.
    // x may run past the width; those pixels are consumed but not written.
    auto put = [&](qint64 count, auto pixelAt) {
        for (qint64 i = 0; i < count; ++i, ++x) {
            if (x < w && image)
                image->scanLine(static_cast<int>(rows - 1 - y))[x] = pixelAt(i);
        }
    };
    while (y < rows) {
        if (!b.has(p, 2))
            return false;
        const unsigned first = b.byte(p), second = b.byte(p + 1);
        p += 2;
        if (first > 0) { // a run of one value, or of two alternating nibbles
            // In RLE4 the run alternates the high and low nibble: first 5 with second 0x12 gives
            // 1, 2, 1, 2, 1.
            put(first, [&](qint64 i) -> uchar {
                if (!four)
                    return static_cast<uchar>(second);
                return static_cast<uchar>(i % 2 == 0 ? second >> 4 : second & 0x0F);
            });
            continue;
        }
        if (second == 0) { // end of line
            x = 0;
            ++y;
        } else if (second == 1) { // end of bitmap
            return true;
        } else if (second == 2) { // delta
            // A delta needs its two offset bytes. If it carries y to rows or beyond, the loop ends
            // and the walk counts as complete.
            if (!b.has(p, 2))
                return false;
            x += b.byte(p);
            y += b.byte(p + 1);
            p += 2;
        } else { // absolute: `second` pixels follow, padded to 16 bits
            const qint64 count = second;
            // Example: 5 RLE4 pixels take 3 bytes, plus one pad byte, so p advances by 4.
            const qint64 bytes = four ? (count + 1) / 2 : count;
            if (!b.has(p, bytes))
                return false;
            const qint64 start = p;
            put(count, [&](qint64 i) -> uchar {
                if (!four)
                    return static_cast<uchar>(b.byte(start + i));
                const unsigned v = b.byte(start + i / 2);
                return static_cast<uchar>(i % 2 == 0 ? v >> 4 : v & 0x0F);
            });
            p += bytes + (bytes & 1);
        }
    }
    return true;
}

QImage decodeRle(const Bytes& b, const Header& h) {
    // Indexed8 serves both RLE kinds, since nibble values index the same palette. Filling with 0
    // makes every pixel the data skips colour 0.
    QImage image(static_cast<int>(h.width), static_cast<int>(h.height), QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    image.fill(0);
    QList<QRgb> palette;
    for (qint64 i = 0; i < h.colours; ++i) {
        const qint64 e = h.paletteStart + i * h.paletteEntry;
        // Palette entries are stored blue, green, red for both 3- and 4-byte entries.
        palette << qRgb(static_cast<int>(b.byte(e + 2)), static_cast<int>(b.byte(e + 1)),
                        static_cast<int>(b.byte(e)));
    }
    image.setColorTable(palette);
    if (!walkRle(b, h, &image))
        return {};
    return image;
}

} // namespace

Decoded decode(const QByteArray& content) {
    Decoded result;
    const Bytes b(content);
    const std::optional<Header> header = readHeader(b);
    if (!header)
        return result;
    const Header& h = *header;
    const qint64 rows = h.height < 0 ? -h.height : h.height;
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    if (rle) {
        // The stream is first walked without an image, so it is validated before the size bound
        // and any allocation.
        if (!walkRle(b, h, nullptr))
            return result;
    } else {
        // Example: width 3 at 24 bits is 72 bits, padded to 12 bytes per row. Dividing the bytes
        // left by the stride avoids multiplying rows by it. The stride is at least 4, since width
        // and bitCount are positive.
        const qint64 stride = rowBytes(h.width, h.bitCount);
        if (!b.has(h.pixelStart, 0) || rows > (b.size() - h.pixelStart) / stride)
            return result;
    }
    result.size = QSize(static_cast<int>(h.width), static_cast<int>(rows));
    // The bound applies only after the data proved complete, so TooBig carries a size from an
    // otherwise sound file.
    if (h.width * rows > kMaxDecodedPixels) {
        result.verdict = Verdict::TooBig;
        return result;
    }
    QImage image;
    if (rle) {
        image = decodeRle(b, h);
    } else {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        reader.setDecideFormatFromContent(false);
        reader.setAllocationLimit(0); // the size was bounded above
        image = reader.read();
    }
    // A result whose size differs from the header's is reported as Invalid.
    if (image.isNull() || image.size() != result.size)
        return result;
    result.verdict = Verdict::Valid;
    result.image = std::move(image);
    return result;
}

} // namespace BitmapFile

QImage withBottomLeftTransparent(const QImage& bitmap) {
    if (bitmap.isNull())
        return bitmap;
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel is the key. Every pixel of exactly that ARGB value becomes 0, which is
    // transparent black. Converting to ARGB32 first gives the image an alpha channel.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key)
                line[x] = 0;
        }
    }
    return image;
}
