#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a balloon goes: its body opens below and to the right of the point it points at, with its
// left edge 10 px left of the point, and turns to the other side where it would leave the work area.
struct BalloonPlacement {
    static constexpr int tailHeight = 8;
    static constexpr int tipOffset = 10;

    QRect window;      // the whole balloon, tail included, in screen coordinates
    QRect body;        // the rounded body, relative to the window
    QPoint tip;        // the point, relative to the window
    bool below = true; // body below the point (tail on top)
    bool right = true; // body extends to the right of the point

    static BalloonPlacement place(QPoint point, QSize bodySize, const QRect& available);
};
