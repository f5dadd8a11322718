/*
 * Paints a Picture scaled to fit the widget and caches the pixels it draws from. A JPEG is decoded
 * only at a scale large enough for the larger of the widget and the screen, and it is decoded
 * again when that need grows. Other kinds are converted once per graphic.
 */
#include "personal/PhotoImage.h"

#include "dbwidgets/Application.h"
#include "pictures/BitmapFile.h"
#include "pictures/PictureGeometry.h"

#include <QPainter>
#include <QScreen>

PhotoImage::PhotoImage(QWidget* parent)
    : QWidget(parent) {}

// Re-arms error reporting, so a new picture that fails gets its own message.
void PhotoImage::setPicture(const Picture& picture) {
    m_picture = picture;
    m_errorReported = false;
    update();
}

// A JPEG is decoded at the scale that covers the largest it can be drawn: fitted into the screen
// (or into the window, should that be larger).
QSize PhotoImage::largestDrawn(QSize natural) const {
    const QScreen* shown = screen();
    const qreal ratio = devicePixelRatioF();
    QSize area = size() * ratio;
    if (shown)
        area = area.expandedTo(shown->size() * shown->devicePixelRatio());
    return fitAndCentre(area, natural).rect().size();
}

QImage PhotoImage::drawable() {
    const bool jpeg = m_picture.kind() == PictureKind::Jpeg;
    const QSize needed = jpeg ? largestDrawn(m_picture.size()) : QSize();
    // For a non-JPEG, needed is a default QSize of -1 by -1, so covers is true and only a change
    // of graphic rebuilds the cache.
    const bool covers = m_drawable.width() >= needed.width() && m_drawable.height() >= needed.height();
    if (!m_drawableOf.sameGraphic(m_picture) || !covers) {
        // Both are cleared first, so a decode that throws leaves no stale cache and the next paint
        // tries again.
        m_drawable = {};
        m_drawableOf = {};
        if (jpeg)
            m_drawable = m_picture.imageCovering(needed);
        else if (m_picture.kind() == PictureKind::Bitmap)
            m_drawable = withBottomLeftTransparent(m_picture.image());
        else
            m_drawable = m_picture.image();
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
        // Only the first failure per picture is shown. It is queued so that no message box opens
        // inside the paint event.
        if (!m_errorReported) {
            m_errorReported = true;
            const std::exception_ptr error = std::current_exception();
            QMetaObject::invokeMethod(
                this, [error] { Application::showEscapedError(error); }, Qt::QueuedConnection);
        }
    }
}
