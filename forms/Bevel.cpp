/*
 * Paints a decorative etched line or lowered frame in the palette's dark and light colours, and
 * lets mouse events pass through to whatever lies beneath.
 */
#include "forms/Bevel.h"

#include <QPainter>

Bevel::Bevel(Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QRect r = rect();
    // The dark line is drawn first, then the light one shifted one pixel down or right, which
    // makes the etched look.
    auto etched = [&](QPoint a, QPoint b, QPoint shift) {
        p.setPen(dark);
        p.drawLine(a, b);
        p.setPen(light);
        p.drawLine(a + shift, b + shift);
    };
    switch (m_shape) {
    case BottomLine:
        // Drawn one row above the bottom, so the light line shifted below it still falls inside
        // the rectangle.
        etched({r.left(), r.bottom() - 1}, {r.right(), r.bottom() - 1}, {0, 1});
        break;
    case TopLine:
        etched({r.left(), r.top()}, {r.right(), r.top()}, {0, 1});
        break;
    case LeftLine:
        etched({r.left(), r.top()}, {r.left(), r.bottom()}, {1, 0});
        break;
    // Dark on the top and left edges and light on the bottom and right edges makes the box look
    // sunken.
    case LoweredBox:
        p.setPen(dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        break;
    }
}
