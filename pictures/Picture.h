#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

class JpegImage;

// What a picture holds, and what content is recognised as: None is no graphic, or content that is
// none of the three.
enum class PictureKind { None, Bitmap, Jpeg, Icon };

// One graphic or nothing: a bitmap, a JPEG image or an icon. Copies share the graphic, which never
// changes; decoded pixels are kept with it, so a copy handed on decodes nothing twice.
class Picture {
public:
    Picture() = default;
    static Picture bitmap(QImage image);
    static Picture jpeg(std::shared_ptr<const JpegImage> image);
    // The icon file's bytes; they are decoded when first drawn.
    static Picture icon(QByteArray content);

    PictureKind kind() const { return m_graphic ? m_graphic->kind : PictureKind::None; }
    bool hasGraphic() const { return m_graphic != nullptr; }
    // No graphic, or one without pixels (the empty bitmap of an empty field).
    bool isEmpty() const;
    bool sameGraphic(const Picture& other) const { return m_graphic == other.m_graphic; }

    // Natural size; an icon is decoded for it. Raises the decoder's error.
    QSize size() const;
    // Full-size pixels. Raises the decoder's error.
    QImage image() const;
    // Pixels covering at least this size with the picture's proportions kept (a JPEG decoded at the
    // smallest scale n/8 that does); never smaller than needed unless at full size. Raises the
    // decoder's error.
    QImage imageCovering(QSize atLeast) const;
    const std::shared_ptr<const JpegImage>& jpegImage() const;

private:
    struct Graphic {
        PictureKind kind = PictureKind::None;
        QImage pixels; // bitmap; decoded JPEG or icon once asked for
        std::shared_ptr<const JpegImage> jpeg;
        QByteArray iconContent;
        QImage reduced[8]; // reduced JPEG decodes by eighths - 1 (the panel's and the window's)
    };
    std::shared_ptr<Graphic> m_graphic;
};
