/*
 * Builds shared, lazily decoded pictures: each factory makes a fresh Graphic of one kind, and
 * image and imageCovering fill that Graphic's pixel caches on first request through const methods,
 * so every copy sharing it sees one decode. size reads a JPEG's header size without decoding,
 * while bitmaps and icons go through image.
 */
#include "pictures/Picture.h"

#include "pictures/JpegImage.h"
#include "pictures/PictureDecoders.h"

Picture Picture::bitmap(QImage image) {
    Picture p;
    p.m_graphic = std::make_shared<Graphic>();
    p.m_graphic->kind = PictureKind::Bitmap;
    p.m_graphic->pixels = std::move(image);
    return p;
}

Picture Picture::jpeg(std::shared_ptr<const JpegImage> image) {
    Picture p;
    p.m_graphic = std::make_shared<Graphic>();
    p.m_graphic->kind = PictureKind::Jpeg;
    p.m_graphic->jpeg = std::move(image);
    return p;
}

Picture Picture::icon(QByteArray content) {
    Picture p;
    p.m_graphic = std::make_shared<Graphic>();
    p.m_graphic->kind = PictureKind::Icon;
    p.m_graphic->iconContent = std::move(content);
    return p;
}

bool Picture::isEmpty() const {
    if (!m_graphic)
        return true;
    return m_graphic->kind == PictureKind::Bitmap && m_graphic->pixels.isNull();
}

const std::shared_ptr<const JpegImage>& Picture::jpegImage() const {
    static const std::shared_ptr<const JpegImage> none;
    return m_graphic ? m_graphic->jpeg : none;
}

QSize Picture::size() const {
    if (!m_graphic)
        return {};
    if (m_graphic->kind == PictureKind::Jpeg)
        return m_graphic->jpeg->size();
    return image().size();
}

// The cache is written from a const method; a decoder that throws leaves pixels null, so the next
// call decodes again. A bitmap's pixels are set when it is made, so it never reaches the decode
// branch.
QImage Picture::image() const {
    if (!m_graphic)
        return {};
    Graphic& g = *m_graphic;
    if (g.pixels.isNull()) {
        if (g.kind == PictureKind::Jpeg)
            g.pixels = g.jpeg->decode();
        else if (g.kind == PictureKind::Icon)
            g.pixels = decodeIcon(g.iconContent);
    }
    return g.pixels;
}

QImage Picture::imageCovering(QSize atLeast) const {
    if (!m_graphic)
        return {};
    Graphic& g = *m_graphic;
    // A full-size decode already covers any size, so once it exists it is returned instead of a
    // reduced one.
    if (g.kind != PictureKind::Jpeg || !g.pixels.isNull())
        return image();
    const int eighths = JpegImage::scaleEighths(g.jpeg->size(), atLeast);
    if (eighths == 8)
        return image();
    // Slot eighths - 1: a 3/8 decode lands in reduced[2], and each scale is decoded at most once.
    QImage& reduced = g.reduced[eighths - 1];
    if (reduced.isNull())
        reduced = g.jpeg->decodeEighths(eighths);
    return reduced;
}
