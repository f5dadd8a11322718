#pragma once

#include "pictures/Picture.h"

#include <QImage>
#include <QWidget>

// The picture control of the photo window: the picture enlarged or reduced to fit, proportions
// kept, centred; a bitmap's bottom-left colour is transparent. Refits on every resize.
class PhotoImage : public QWidget {
    Q_OBJECT
public:
    explicit PhotoImage(QWidget* parent = nullptr);

    const Picture& picture() const { return m_picture; }
    void setPicture(const Picture& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixels to draw, made once per picture: a bitmap's with its transparency, a JPEG's at the
    // scale that covers the largest it can be drawn.
    QImage drawable();
    QSize largestDrawn(QSize natural) const;

    Picture m_picture;
    Picture m_drawableOf;
    QImage m_drawable;
    bool m_errorReported = false;
};
