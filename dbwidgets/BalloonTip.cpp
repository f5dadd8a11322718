/*
 * A frameless tooltip window that draws a rounded body with a triangular tail. setText stores the
 * text with its line breaks normalized. showAt places the window through BalloonPlacement, using
 * the body size of the wrapped text, and sets a window mask from the same outline that paintEvent
 * fills and frames. The outline depends on the placement, so painting reflects the last showAt.
 */
#include "dbwidgets/BalloonTip.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <climits>

namespace {
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

BalloonTip::BalloonTip(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("balloonTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Mouse events pass to the widget underneath, so the balloon never takes the hover from the
    // widget it points at.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont hintFont(QStringLiteral("Tahoma"));
    hintFont.setPointSize(8);
    setFont(hintFont);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
}

QString BalloonTip::normalizedText(const QString& hint) {
    QString text = hint;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the "\r\n" replacement, so a CR LF pair gives one line break, not two.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void BalloonTip::setText(const QString& hint) {
    m_text = normalizedText(hint);
    update();
}

QRect BalloonTip::textRect() const {
    // Wraps at wrapWidth with a height so large that it never limits the text.
    return fontMetrics().boundingRect(QRect(0, 0, wrapWidth, INT_MAX / 4), textFlags, m_text);
}

QSize BalloonTip::bodySize() const {
    const QRect r = textRect();
    // For example, text 30 px wide gives 30 + 10 = 40, which is raised to the 55 px minimum.
    return {std::max(minimumBodyWidth, r.width() + 2 * margin), r.height() + 2 * margin};
}

void BalloonTip::showAt(QPoint point, const QRect& available) {
    m_placement = BalloonPlacement::place(point, bodySize(), available);
    setGeometry(m_placement.window);
    // The mask gives the window its balloon shape without a compositor.
    const QRegion shape(outline().toFillPolygon().toPolygon());
    // The shifted copies widen the mask by a pixel right and down, so the frame stroked along the
    // path's edge is not clipped.
    setMask(
        shape.united(shape.translated(1, 0)).united(shape.translated(0, 1)).united(shape.translated(1, 1)));
    show();
    raise();
    update();
}

QPainterPath BalloonTip::outline() const {
    // Shrunk by one pixel so the stroked frame stays inside the window.
    const QRectF body = QRectF(m_placement.body).adjusted(0, 0, -1, -1);
    QPainterPath path;
    path.addRoundedRect(body, 4, 4);

    // The tail: a triangle from the body edge to the point.
    const qreal tipX = m_placement.tip.x();
    // The 10 px tail base starts at the tip when the body opens rightward, or ends there when it
    // opens leftward. The clamp keeps the base clear of the 4 px corner radius: for a 55 px body,
    // baseX stays between 4 and 40.
    const qreal wanted = m_placement.right ? tipX : tipX - 10;
    const qreal baseX =
        std::clamp<qreal>(wanted, body.left() + 4, std::max(body.left() + 4, body.right() - 14));
    // The base sits one pixel inside the body, so the union joins the tail to the body without a
    // seam.
    const qreal edgeY = m_placement.below ? body.top() + 1 : body.bottom() - 1;
    QPolygonF tail;
    tail << QPointF(baseX, edgeY) << QPointF(m_placement.tip) << QPointF(baseX + 10, edgeY);
    QPainterPath tailPath;
    tailPath.addPolygon(tail);
    tailPath.closeSubpath();
    return path.united(tailPath).simplified();
}

void BalloonTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPainterPath shape = outline();
    painter.fillPath(shape, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawPath(shape);
    painter.setPen(palette().color(QPalette::ToolTipText));
    const QRect r = textRect().translated(m_placement.body.topLeft() + QPoint(margin, margin));
    painter.drawText(r, textFlags, m_text);
}
