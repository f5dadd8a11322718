/*
 * Repositions anchored children when the parent is resized. The constructor takes the parent's
 * size as the design size, anchor records each child's geometry at that moment, and each resize
 * replays every recorded rectangle, shifted or stretched by how far the parent now differs from
 * the design size.
 */
#include "forms/Anchors.h"

#include <QEvent>

Anchors::Anchors(QWidget* parent)
    : QObject(parent)
    , m_parent(parent)
    , m_designSize(parent->size()) {
    parent->installEventFilter(this);
}

void Anchors::anchor(QWidget* child, int edges) {
    m_entries.push_back({child, child->geometry(), edges});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_parent && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

void Anchors::apply() {
    const int dw = m_parent->width() - m_designSize.width();
    const int dh = m_parent->height() - m_designSize.height();
    for (const Entry& e : m_entries) {
        if (!e.widget)
            continue;
        QRect r = e.design;
        // Example: design width 600 and current width 700 give dw = 100, so a child anchored right
        // only moves 100 to the right; one anchored left and right grows 100 wider, and never
        // shrinks below width 0.
        if (e.edges & Right) {
            if (e.edges & Left)
                r.setWidth(std::max(0, r.width() + dw));
            else
                r.moveLeft(r.left() + dw);
        }
        if (e.edges & Bottom) {
            if (e.edges & Top)
                r.setHeight(std::max(0, r.height() + dh));
            else
                r.moveTop(r.top() + dh);
        }
        e.widget->setGeometry(r);
    }
}
