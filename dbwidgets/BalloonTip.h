#pragma once

#include "dbwidgets/BalloonPlacement.h"

#include <QPainterPath>
#include <QWidget>

// The balloon-shaped hint window: tooltip colours, Tahoma 8 pt, a frame in the dark shadow colour.
class BalloonTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int wrapWidth = 250;
    static constexpr int minimumBodyWidth = 55;
    static constexpr int margin = 5;

    explicit BalloonTip(QWidget* parent = nullptr);

    // A carriage return in the text breaks the line.
    static QString normalizedText(const QString& hint);
    void setText(const QString& hint);
    QString text() const { return m_text; }
    QSize bodySize() const;
    void showAt(QPoint point, const QRect& available);
    const BalloonPlacement& placement() const { return m_placement; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
    QPainterPath outline() const;

    QString m_text;
    BalloonPlacement m_placement;
};
