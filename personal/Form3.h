#pragma once

#include <QWidget>

class PhotoImage;

// The photo window: shows an enlarged copy of the current photo. Created hidden at start-up and
// kept until the program ends; closing it only hides it.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kWindowClass = "TForm3";

    explicit TForm3(QWidget* parent = nullptr);

    PhotoImage* Image1;
};

extern TForm3* Form3;
