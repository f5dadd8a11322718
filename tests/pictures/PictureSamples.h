#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

// Small pictures in the file formats the photo view reads, made with Qt's writers.
namespace samples {

// Left half red, right half blue.
inline QImage halves(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
    return image.convertToFormat(format);
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray jpeg(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    return encoded(halves(w, h, format), "JPEG", 90);
}
inline QByteArray bmp(int w, int h) {
    return encoded(halves(w, h), "BMP");
}
inline QByteArray ico(int size) {
    return encoded(halves(size, size, QImage::Format_ARGB32), "ICO");
}

// A w x h JPEG, left half red and right half blue, written by libjpeg one row at a time, so a
// picture of many megapixels needs no full-size image in memory; solid halves compress small.
inline QByteArray largeJpeg(int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    for (int x = 0; x < w; ++x)
        row[static_cast<std::size_t>(x) * 3 + (x < w / 2 ? 0 : 2)] = 255;
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    jpeg_destroy_compress(&c);
    return bytes;
}

// A JPEG whose frame header claims another size (the data stays that of the small picture).
inline QByteArray withClaimedSize(QByteArray content, int w, int h) {
    for (const char marker : {'\xC0', '\xC2'}) {
        const qsizetype sof = content.indexOf(QByteArray("\xFF", 1) + marker);
        if (sof < 0)
            continue;
        content[sof + 5] = static_cast<char>(h >> 8);
        content[sof + 6] = static_cast<char>(h & 0xFF);
        content[sof + 7] = static_cast<char>(w >> 8);
        content[sof + 8] = static_cast<char>(w & 0xFF);
        break;
    }
    return content;
}

inline QByteArray progressiveJpeg(int w, int h) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(halves(w, h));
    return bytes;
}

// A Windows bitmap file put together field by field, for the variants Qt's writer does not make.
struct Dib {
    int headerSize = 40; // 12: the OS/2 core header
    int width = 0;
    int height = 0; // negative: top-down
    int bits = 24;
    int compression = 0; // 1 RLE8, 2 RLE4, 3 bit fields
    QList<QRgb> palette;
    QByteArray masks; // after a 40-byte header, for bit fields
    QByteArray pixels;
    qint64 offBits = -1; // -1: right after the palette
};

inline void put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, qint64 v) {
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline QByteArray bmpFile(const Dib& d) {
    QByteArray info;
    put32(info, d.headerSize);
    if (d.headerSize == 12) {
        put16(info, d.width);
        put16(info, d.height);
        put16(info, 1);
        put16(info, d.bits);
    } else {
        put32(info, d.width);
        put32(info, d.height);
        put16(info, 1);
        put16(info, d.bits);
        put32(info, d.compression);
        put32(info, d.pixels.size());
        put32(info, 2835);
        put32(info, 2835);
        put32(info, d.palette.size());
        put32(info, 0);
        info.append(QByteArray(d.headerSize - 40, '\0'));
    }
    info += d.masks;
    for (QRgb c : d.palette) {
        info.append(static_cast<char>(qBlue(c)))
            .append(static_cast<char>(qGreen(c)))
            .append(static_cast<char>(qRed(c)));
        if (d.headerSize != 12)
            info.append('\0');
    }
    const qint64 offBits = d.offBits >= 0 ? d.offBits : 14 + info.size();
    QByteArray file("BM");
    put32(file, 14 + info.size() + d.pixels.size());
    put32(file, 0);
    put32(file, offBits);
    return file + info + d.pixels;
}

// An icon file whose one image is the given PNG.
inline QByteArray pngIcon(const QByteArray& png, int size) {
    QByteArray file;
    put16(file, 0);
    put16(file, 1);
    put16(file, 1);
    file.append(static_cast<char>(size & 0xFF))
        .append(static_cast<char>(size & 0xFF))
        .append('\0')
        .append('\0');
    put16(file, 1);
    put16(file, 32);
    put32(file, png.size());
    put32(file, 22);
    return file + png;
}

} // namespace samples
