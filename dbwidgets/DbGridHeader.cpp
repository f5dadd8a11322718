/*
 * Paints both grid headers itself. Every section gets a button-coloured fill, then either a shaded
 * 3D panel or plain right and bottom lines, depending on the grid's Fixed3D option. Horizontal
 * sections show the model's title with its alignment, elided to fit. Vertical sections stay blank
 * except the one named by DbGrid::indicatorRow, which gets a glyph chosen by the grid's indicator
 * state. Sections are neither clickable nor highlighted.
 */
#include "dbwidgets/DbGridHeader.h"

#include "dataset/DbDataSet.h"
#include "dbwidgets/DbGrid.h"

#include <QPainter>
#include <qdrawutil.h>

DbGridHeader::DbGridHeader(Qt::Orientation orientation, DbGrid& grid)
    : QHeaderView(orientation, &grid)
    , m_grid(grid) {
    setHighlightSections(false);
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize DbGridHeader::sizeHint() const {
    // Only the width matters for the indicator column; the zero height leaves row heights to the
    // sections.
    if (orientation() == Qt::Vertical)
        return {indicatorWidth, 0};
    const QSize base = QHeaderView::sizeHint();
    // The title row is one font line plus 6 px tall and keeps the base width.
    return {base.width(), fontMetrics().height() + 6};
}

void DbGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().button());
    if (m_grid.testOption(DbGrid::Fixed3D)) {
        // A raised panel, since sunken is false, one pixel wide.
        qDrawShadePanel(painter, rect, palette(), false, 1);
    } else {
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    if (orientation() == Qt::Horizontal) {
        const QString title =
            model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
        // Without a model, titles are empty and aligned left and vertically centred.
        const auto align = model() ? model()
                                         ->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole)
                                         .value<Qt::Alignment>()
                                   : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Inset 3 px horizontally and 1 px vertically inside the section.
        const QRect textRect = rect.adjusted(3, 1, -3, -1);
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(textRect, static_cast<int>(align) | Qt::TextSingleLine,
                          fontMetrics().elidedText(title, Qt::ElideRight, textRect.width()));
    } else if (logicalIndex == m_grid.indicatorRow()) {
        paintIndicator(painter, rect);
    }
    painter->restore();
}

void DbGridHeader::paintIndicator(QPainter* painter, const QRect& rect) const {
    const QColor ink = palette().color(QPalette::ButtonText);
    const QPoint c = rect.center();
    // Antialiasing is turned off so the thin glyph lines fall on whole pixels.
    painter->setRenderHint(QPainter::Antialiasing, false);
    switch (m_grid.indicatorState()) {
    case DbDataSet::State::Edit: // an I-beam
        painter->setPen(ink);
        // An 8 px stem with 4 px bars across its top and bottom ends.
        painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
        painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        break;
    case DbDataSet::State::Insert: // a star
        painter->setPen(ink);
        // Four lines through the centre: vertical, horizontal and two diagonals.
        painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        painter->drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        painter->drawLine(c.x() - 2, c.y() - 2, c.x() + 2, c.y() + 2);
        painter->drawLine(c.x() - 2, c.y() + 2, c.x() + 2, c.y() - 2);
        break;
    default: { // an arrow
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        // A filled triangle pointing right, 4 px wide and 8 px tall around the centre, drawn for
        // browsing and for every state without its own case.
        const QPolygon arrow{QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                             QPoint(c.x() - 2, c.y() + 4)};
        painter->drawPolygon(arrow);
        break;
    }
    }
}
