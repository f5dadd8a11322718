/*
 * Computes where a picture is drawn in a client area: stretched with proportions kept plus the two
 * bands it leaves, at natural size from a corner or the centre, or fitted and centred for the
 * photo window. The functions are independent, work in integer pixels and truncate fractional
 * sizes toward zero.
 */
#include "pictures/PictureGeometry.h"

StretchPlacement stretchPlacement(QSize client, QSize picture) {
    const int cw = client.width();
    const int ch = client.height();
    const double rPic = picture.width() == 0 ? 0.0 : double(picture.height()) / picture.width();
    const double rBox = cw == 0 ? 0.0 : double(ch) / cw;
    StretchPlacement s;
    // A zero ratio comes from a picture with zero width or height, or a client area with zero
    // width or height.
    if (rPic == 0.0 || rBox == 0.0) {
        s.picture = {0, 0, cw, ch};
        return s;
    }
    // The box is relatively taller, so the picture takes the full width with bands above and
    // below. Client 200×200 with picture 400×100: ratio 0.25, h = 50, top = 75, picture rows 75 to
    // 125.
    if (rBox > rPic) {
        const int h = static_cast<int>(cw * rPic);
        const int top = (ch - h) / 2;
        s.picture = {0, top, cw, top + h};
        s.band1 = {0, 0, cw, top};
        s.band2 = {0, top + h, cw, ch};
    } else {
        const int w = static_cast<int>(ch / rPic);
        const int left = (cw - w) / 2;
        s.picture = {left, 0, left + w, ch};
        s.band1 = {0, 0, left, ch};
        s.band2 = {left + w, 0, cw, ch};
    }
    return s;
}

QPoint naturalOrigin(QSize client, QSize picture, bool center) {
    if (!center)
        return {0, 0};
    return {(client.width() - picture.width()) / 2, (client.height() - picture.height()) / 2};
}

// Picture 300×100 in 200×200: x = 3, w = 200, h = 66, top = 67. A square picture takes the else
// branch and fills the height first.
Edges fitAndCentre(QSize client, QSize picture) {
    const int cw = client.width();
    const int ch = client.height();
    if (picture.width() <= 0 || picture.height() <= 0)
        return {0, 0, cw, ch};
    const double x = double(picture.width()) / picture.height();
    int w;
    int h;
    if (picture.width() > picture.height()) {
        w = cw;
        h = static_cast<int>(cw / x);
        if (h > ch) {
            h = ch;
            w = static_cast<int>(x * ch);
        }
    } else {
        h = ch;
        w = static_cast<int>(x * ch);
        if (w > cw) {
            w = cw;
            h = static_cast<int>(cw / x);
        }
    }
    const int left = (cw - w) / 2;
    const int top = (ch - h) / 2;
    return {left, top, left + w, top + h};
}
