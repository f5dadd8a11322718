#include "personal/PhotoImage.h"

#include "dbwidgets/Application.h"
#include "personal/PictureGeometry.h"

#include <QPainter>

PhotoImage::PhotoImage(QWidget* parent)
    : QWidget(parent) {}

void PhotoImage::setPicture(const Picture& picture) {
    m_picture = picture;
    m_errorReported = false;
    update();
}

QImage withBottomLeftTransparent(const QImage& bitmap) {
    if (bitmap.isNull())
        return bitmap;
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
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

QImage PhotoImage::drawable() {
    if (!m_drawableOf.sameGraphic(m_picture)) {
        m_drawable = {};
        m_drawableOf = {};
        const QImage image = m_picture.image();
        m_drawable = m_picture.kind() == Picture::Kind::Bitmap ? withBottomLeftTransparent(image) : image;
        m_drawableOf = m_picture;
    }
    return m_drawable;
}

void PhotoImage::paintEvent(QPaintEvent*) {
    if (m_picture.isEmpty())
        return;
    try {
        const QImage image = drawable();
        if (image.isNull())
            return;
        const QRect target = fitAndCentre(size(), image.size()).rect();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } catch (...) {
        if (!m_errorReported) {
            m_errorReported = true;
            const std::exception_ptr error = std::current_exception();
            QMetaObject::invokeMethod(
                this, [error] { Application::showEscapedError(error); }, Qt::QueuedConnection);
        }
    }
}
