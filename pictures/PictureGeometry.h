#pragma once

#include <QRect>
#include <QSize>

// A rectangle by its edges, right and bottom exclusive.
struct Edges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    QRect rect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const Edges&) const = default;
};

// Where a stretched picture goes in a client area, keeping its proportions, and the two bands it
// leaves uncovered. A picture or client area with a zero side is stretched over the whole area.
struct StretchPlacement {
    Edges picture;
    Edges band1;
    Edges band2;
};
StretchPlacement stretchPlacement(QSize client, QSize picture);

// The top-left corner of a picture drawn at its natural size: (0, 0), or centred, which is negative
// and crops when the picture is larger than the client area. Halves truncate toward zero.
QPoint naturalOrigin(QSize client, QSize picture, bool center);

// The photo window: the picture enlarged or reduced to fit, proportions kept, centred.
Edges fitAndCentre(QSize client, QSize picture);
