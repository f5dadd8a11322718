#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// A JPEG picture over libjpeg: the header is read when the image is made, the pixels are decoded
// when asked for, at a scale of n/8 (n = 1..8). Errors are "JPEG error #<n>" with the library's
// message number, or pictureTooBig when the decode would not fit the memory bounds.
class JpegImage {
public:
    // The decoder's own working memory (whole-picture coefficient buffers of progressive and
    // multi-scan pictures, which do not shrink with the scale).
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

    explicit JpegImage(QByteArray data);

    const QByteArray& data() const { return m_data; }
    QSize size() const { return m_size; }

    // Full size, 24-bit colour.
    QImage decode() const;
    // At the smallest scale n/8 that still covers `atLeast` in both directions; what a smaller view
    // shows then looks as if it came from the full picture.
    QImage decodeCovering(QSize atLeast) const;
    // At n/8 of the full size (n = 1..8).
    QImage decodeEighths(int eighths) const;

    // The scale, in eighths, decodeCovering uses.
    static int scaleEighths(QSize full, QSize atLeast);
    // The decoded size at n/8: libjpeg rounds up.
    static QSize scaledSize(QSize full, int eighths);

private:
    QByteArray m_data;
    QSize m_size;
};
