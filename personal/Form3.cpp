/*
 * Builds the photo window: one PhotoImage fills the 390 x 390 window and is anchored on all four
 * sides, so it stretches with the window, which starts centred on the primary screen.
 */
#include "personal/Form3.h"

#include "forms/Anchors.h"
#include "personal/PhotoImage.h"

#include <QGuiApplication>
#include <QScreen>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , Image1(new PhotoImage(this)) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Фото"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // Auto-filled so the window's own background colour shows wherever the photo leaves pixels
    // unpainted.
    setAutoFillBackground(true); // the button-face colour shows through transparent pixels
    resize(390, 390);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 390, 390);
    auto* anchors = new Anchors(this);
    anchors->anchor(Image1, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    // The screen's centre minus the window's own centre: on a 1920 x 1080 screen, (960,540) minus
    // (194,194) places the window at (766,346).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
