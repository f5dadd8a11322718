/*
 * Paints the ten navigator pictures on 12-pixel transparent pixmaps with antialiasing, one case
 * per button index. Each icon pairs a black picture for the normal state with a grey one for the
 * disabled state. Outlined shapes switch the brush off so that only the pen draws.
 */
#include "dbwidgets/NavigatorGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int side = 12;

// A filled triangle 4 wide, from y 2 to y 10, with its tip at y 6; x is its left edge, so x=4
// spans 4 to 8.
void triangle(QPainter& p, qreal x, bool pointsLeft) {
    QPolygonF t;
    if (pointsLeft)
        t << QPointF(x + 4, 2) << QPointF(x, 6) << QPointF(x + 4, 10);
    else
        t << QPointF(x, 2) << QPointF(x + 4, 6) << QPointF(x, 10);
    p.drawPolygon(t);
}

QPixmap draw(int index, const QColor& colour) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    switch (index) {
    case 0: // first
        // A bar from x 2 to 3.5, then a left-pointing triangle from x 5 to 9.
        p.fillRect(QRectF(2, 2, 1.5, 8), colour);
        triangle(p, 5, true);
        break;
    case 1: // prior
        triangle(p, 4, true);
        break;
    case 2: // next
        triangle(p, 4, false);
        break;
    case 3: // last
        triangle(p, 3, false);
        // Mirrors first: a triangle from x 3 to 7, then the bar at x 8.5 to 10.
        p.fillRect(QRectF(8.5, 2, 1.5, 8), colour);
        break;
    case 4: // insert
        p.fillRect(QRectF(5, 1, 2, 10), colour);
        p.fillRect(QRectF(1, 5, 10, 2), colour);
        break;
    case 5: // delete
        p.fillRect(QRectF(1, 5, 10, 2), colour);
        break;
    case 6: // edit: a pencil
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(3, 9), QPointF(10, 2));
        p.setPen(QPen(colour, 1));
        p.drawLine(QPointF(1, 11), QPointF(3, 9));
        break;
    case 7: // post: a check mark
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2));
        p.drawPolyline(QPolygonF{QPointF(2, 6), QPointF(5, 9), QPointF(10, 2)});
        break;
    case 8: // cancel: a cross
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2));
        p.drawLine(QPointF(2, 2), QPointF(10, 10));
        p.drawLine(QPointF(10, 2), QPointF(2, 10));
        break;
    case 9: { // refresh: a circular arrow
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.5));
        // Qt arc angles are in sixteenths of a degree. The arc starts at the top and sweeps 270
        // degrees counter-clockwise, leaving the top-right quarter open for the arrowhead drawn
        // next.
        p.drawArc(QRectF(2, 2, 8, 8), 90 * 16, 270 * 16);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF{QPointF(6, 0), QPointF(9, 2), QPointF(6, 4.5)});
        break;
    }
    // Any other index gives a blank transparent pixmap.
    default:
        break;
    }
    return pm;
}

} // namespace

namespace NavigatorGlyphs {

QIcon icon(int index) {
    QIcon result;
    result.addPixmap(draw(index, QColor(0, 0, 0)), QIcon::Normal);
    result.addPixmap(draw(index, QColor(160, 160, 160)), QIcon::Disabled);
    return result;
}

} // namespace NavigatorGlyphs
