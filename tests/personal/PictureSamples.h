#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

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

} // namespace samples
