// The grid's data font, Tahoma 8 pt bold, must look bold next to the regular face, not merely wider.
#include "dbwidgets/WindowsFonts.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Pixels at least half dark in a line of text drawn black on white.
int inkedPixels(const QFont& font) {
    QImage image(400, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 20, QString::fromUtf8("Абрамов Р.Ф. Ленина 103 21384 учитель"));
    painter.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qGray(image.pixel(x, y)) < 128;
    }
    return inked;
}

TEST(WindowsFontsTest, TahomaBoldAtEightPointsIsClearlyBolder) {
    WindowsFonts::registerFonts();
    const QFont bold = WindowsFonts::tahoma(8, true);
    const QFont regular = WindowsFonts::tahoma(8);
    if (QFontInfo(bold).family() != QLatin1String("Tahoma") || !QFontInfo(bold).bold())
        GTEST_SKIP() << "the free Tahoma faces (fonts-wine) are not installed";
    EXPECT_FALSE(regular.bold());
    const int boldInk = inkedPixels(bold);
    const int regularInk = inkedPixels(regular);
    // Smoothed, the free bold face inks about as much as the regular one.
    EXPECT_GT(boldInk, regularInk * 14 / 10) << "bold " << boldInk << ", regular " << regularInk;
}

} // namespace
