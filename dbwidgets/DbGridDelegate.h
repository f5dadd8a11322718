#pragma once

#include <QLineEdit>

#include <QPointer>
#include <QStyledItemDelegate>

class DbGrid;

// Paints the grid's cells (highlights, lines, edit buttons) and makes its in-place editor.
class DbGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DbGridDelegate(DbGrid& grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The view lets go of an editor here; from then on it is no longer the open one.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The editor the view holds open now, if any.
    QLineEdit* openEditor() const { return m_editor; }

    bool buttonShown(const QModelIndex& index) const;

signals:
    // The user changed the text of the open editor.
    void typed();

private:
    void drawButton(QPainter* painter, const QRect& rect, bool plus) const;

    DbGrid& m_grid;
    mutable QPointer<QLineEdit> m_editor;
};
