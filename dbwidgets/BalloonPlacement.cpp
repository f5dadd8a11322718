/*
 * Computes a balloon's window, body and tail point from the point it aims at. It prefers below and
 * to the right, and flips each axis on its own only when the opposite side fits.
 */
#include "dbwidgets/BalloonPlacement.h"

#include <algorithm>

BalloonPlacement BalloonPlacement::place(QPoint point, QSize bodySize, const QRect& available) {
    BalloonPlacement p;
    const int width = bodySize.width();
    const int height = bodySize.height() + tailHeight;

    int left = point.x() - tipOffset;
    // Example: point x 1000, width 200, work area right edge 1023. The balloon from 990 would end
    // at 1190, past 1024, so it flips and starts at 1010 − 200 = 810.
    if (left + width > available.right() + 1 && point.x() + tipOffset - width >= available.left()) {
        p.right = false;
        left = point.x() + tipOffset - width;
    }
    int top = point.y();
    if (top + height > available.bottom() + 1 && point.y() - height >= available.top()) {
        p.below = false;
        top = point.y() - height;
    }
    // A balloon wider or taller than the work area on both sides still stays on screen.
    left = std::clamp(left, available.left(), std::max(available.left(), available.right() + 1 - width));
    top = std::clamp(top, available.top(), std::max(available.top(), available.bottom() + 1 - height));

    p.window = QRect(left, top, width, height);
    p.body = QRect(0, p.below ? tailHeight : 0, width, bodySize.height());
    p.tip = point - p.window.topLeft();
    return p;
}
