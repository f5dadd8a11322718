#pragma once

#include "personal/Picture.h"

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
    QImage drawable(); // full-size pixels with transparency applied, made once per picture

    Picture m_picture;
    Picture m_drawableOf;
    QImage m_drawable;
    bool m_errorReported = false;
};

// The bitmap with every pixel of its bottom-left colour made transparent.
QImage withBottomLeftTransparent(const QImage& bitmap);
