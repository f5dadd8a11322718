#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// Keeps children at fixed distances to the edges of their parent they are anchored to, as laid
// out at design size: anchored left and right, a child stretches; right only, it moves.
class Anchors : public QObject {
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // parent's current size is taken as the design size.
    explicit Anchors(QWidget* parent);

    void anchor(QWidget* child, int edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect design;
        int edges;
    };
    void apply();

    QWidget* m_parent;
    QSize m_designSize;
    std::vector<Entry> m_entries;
};
