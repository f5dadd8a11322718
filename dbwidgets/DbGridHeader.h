#pragma once

#include <QHeaderView>

class DbGrid;

// Title row and indicator column of the grid, drawn raised when the grid asks for it. The
// indicator marks the dataset's current row: an arrow while browsing, an I-beam while editing,
// a star while inserting.
class DbGridHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int indicatorWidth = 11;

    DbGridHeader(Qt::Orientation orientation, DbGrid& grid);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void paintIndicator(QPainter* painter, const QRect& rect) const;

    DbGrid& m_grid;
};
