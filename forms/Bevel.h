#pragma once

#include <QWidget>

// An etched line along one edge of its rectangle, or a lowered frame around it.
class Bevel : public QWidget {
public:
    enum Shape { BottomLine, TopLine, LeftLine, LoweredBox };

    Bevel(Shape shape, QWidget* parent);
    Shape shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
};
