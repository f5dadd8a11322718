#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A JPEG picture over libjpeg: the header is read when the image is made, the pixels are decoded
// when asked for. Errors are "JPEG error #<n>" with the library's message number.
class JpegImage {
public:
    // Pictures beyond this many pixels are refused, so no content can ask for gigabytes.
    static constexpr long long kMaxPixels = 64LL * 1024 * 1024;

    explicit JpegImage(QByteArray data);

    const QByteArray& data() const { return m_data; }
    QSize size() const { return m_size; }

    // Full size, 24-bit colour.
    QImage decode() const;
    // At the smallest of the scales 1/1, 1/2, 1/4, 1/8 that still covers `atLeast` in both
    // directions; what a small view shows then looks as if it came from the full picture.
    QImage decodeCovering(QSize atLeast) const;

    // The scale denominator decodeCovering uses.
    static int scaleDenominator(QSize full, QSize atLeast);

private:
    QImage decodeScaled(int denominator) const;

    QByteArray m_data;
    QSize m_size;
};
