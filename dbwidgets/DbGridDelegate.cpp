/*
 * Draws every grid cell itself, from the model's display, alignment and background roles plus the
 * grid's options and focus state, and supplies a frameless QLineEdit as the in-place editor.
 * buttonShown is the single rule for where a column's edit button appears: paint draws the button
 * and narrows the text, and updateEditorGeometry keeps the editor clear of it, both through
 * DbGrid::editButtonRect. createEditor records the editor in a QPointer and destroyEditor clears
 * it, so openEditor reports only the editor the view still holds. Editor text is written back only
 * when the user has modified it.
 */
#include "dbwidgets/DbGridDelegate.h"

#include "dataset/DbField.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbGridModel.h"
#include "dbwidgets/StorableTextInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace {

// Linear mix per RGB channel with alpha dropped: share 0 gives a, share 1 gives b. For example,
// red 1.0 against 0.0 at share 0.3 gives 0.7.
QColor blend(const QColor& a, const QColor& b, qreal share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - share) + b.redF() * share),
                            static_cast<float>(a.greenF() * (1 - share) + b.greenF() * share),
                            static_cast<float>(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

DbGridDelegate::DbGridDelegate(DbGrid& grid)
    : QStyledItemDelegate(&grid)
    , m_grid(grid) {}

// A button needs an existing column with a non-None style and its button visible. It then shows on
// every row if the grid always shows edit buttons, otherwise only in the current cell.
bool DbGridDelegate::buttonShown(const QModelIndex& index) const {
    const DbGridColumn* column = m_grid.column(index.column());
    if (!column || !column->hasVisibleButton())
        return false;
    return m_grid.alwaysShowEditButtons() || index == m_grid.currentIndex();
}

void DbGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QPalette& pal = option.palette;
    // The grid counts as focused if it or any descendant, such as the open editor, has focus, so
    // colours stay in the active group while editing.
    const QPalette::ColorGroup group = m_grid.hasFocus() || m_grid.isAncestorOf(QApplication::focusWidget())
                                           ? QPalette::Active
                                           : QPalette::Inactive;
    const bool currentCell = index == m_grid.currentIndex();
    const bool currentRow = index.row() == m_grid.currentIndex().row();
    const bool focusHighlight = currentCell && m_grid.testOption(DbGrid::HighlightFocus);
    // The current cell is never painted as selected; it takes the highlight only through
    // HighlightFocus. Selection colours apply only while the grid reports a cell selection.
    const bool selected =
        (option.state & QStyle::State_Selected) && !currentCell && m_grid.hasCellSelection();
    const bool rowHighlight = currentRow && m_grid.testOption(DbGrid::RowHighlight);

    QColor background = pal.color(group, QPalette::Base);
    const QVariant columnColour = index.data(Qt::BackgroundRole);
    // A column colour from BackgroundRole replaces the palette base. It is then tinted for the row
    // highlight, but replaced outright by the highlight colour for focus or selection.
    if (columnColour.canConvert<QBrush>())
        background = columnColour.value<QBrush>().color();
    QColor ink = pal.color(group, QPalette::Text);
    if (focusHighlight || selected) {
        background = pal.color(group, QPalette::Highlight);
        ink = pal.color(group, QPalette::HighlightedText);
    } else if (rowHighlight) {
        // A 30% mix toward the highlight colour, so the current row is tinted while keeping its
        // column colour.
        background = blend(background, pal.color(group, QPalette::Highlight), 0.3);
    }

    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, background);

    // The text is inset 2 px on each side. With a button, its right edge stops one pixel before
    // the button.
    QRect textRect = cell.adjusted(2, 0, -2, 0);
    const bool button = buttonShown(index);
    if (button) {
        const QRect b = DbGrid::editButtonRect(cell);
        textRect.setRight(b.left() - 1);
        const DbGridColumn* column = m_grid.column(index.column());
        drawButton(painter, b, column->buttonStyle() == DbGridColumn::ButtonStyle::Plus);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const auto align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        painter->setFont(option.font);
        painter->setPen(ink);
        painter->drawText(textRect, static_cast<int>(align) | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
    }

    // The style hint returns the grid line colour as an int, which is reinterpreted as a QRgb.
    const QColor line = QColor::fromRgba(
        static_cast<QRgb>(m_grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &m_grid)));
    painter->setPen(line);
    // Lines go only on the right and bottom edge of each cell, so every inner border is drawn
    // once.
    if (m_grid.testOption(DbGrid::ColumnLines))
        painter->drawLine(cell.topRight(), cell.bottomRight());
    if (m_grid.testOption(DbGrid::RowLines))
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

// Draws a raised push-button bevel in the grid's style. On top goes either a 7 px plus centred on
// the rect, or three one-pixel dots 3 px apart just below the centre.
void DbGridDelegate::drawButton(QPainter* painter, const QRect& rect, bool plus) const {
    QStyleOptionButton opt;
    opt.rect = rect;
    opt.palette = m_grid.palette();
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    m_grid.style()->drawControl(QStyle::CE_PushButtonBevel, &opt, painter, &m_grid);
    painter->setPen(m_grid.palette().color(QPalette::ButtonText));
    const QPoint c = rect.center();
    if (plus) {
        painter->fillRect(QRect(c.x() - 3, c.y(), 7, 1), m_grid.palette().color(QPalette::ButtonText));
        painter->fillRect(QRect(c.x(), c.y() - 3, 1, 7), m_grid.palette().color(QPalette::ButtonText));
    } else {
        for (int dx : {-3, 0, 3})
            painter->fillRect(QRect(c.x() + dx, c.y() + 2, 1, 1),
                              m_grid.palette().color(QPalette::ButtonText));
    }
}

QWidget* DbGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(m_grid.font());
    const auto* model = qobject_cast<const DbGridModel*>(index.model());
    // Only a string field with a positive size limits the input length. Other types, and a size of
    // zero, keep QLineEdit's default limit.
    if (const DbField* field = model ? model->field(index.column()) : nullptr;
        field && field->type() == FieldType::String && field->size() > 0)
        editor->setMaxLength(field->size());
    if (const DbGridColumn* column = m_grid.column(index.column()))
        editor->setAlignment(column->alignment() | Qt::AlignVCenter);
    StorableTextInput::install(editor);
    // textEdited fires for user edits only, not for setText, so loading the cell value does not
    // emit typed.
    connect(editor, &QLineEdit::textEdited, this, &DbGridDelegate::typed);
    // The QPointer becomes null on its own if the editor is deleted before destroyEditor runs.
    m_editor = editor;
    return editor;
}

void DbGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // The view refreshes an open editor when its cell changes; typing in progress stays.
    if (line && !line->isModified())
        line->setText(index.data(Qt::EditRole).toString());
}

void DbGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Unmodified text is not written, so closing an editor without typing never puts the dataset
    // into edit state.
    if (line && line->isModified())
        model->setData(index, line->text(), Qt::EditRole);
}

void DbGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    // Trimming one pixel off the right and bottom keeps the grid lines painted on those edges
    // visible under the editor.
    QRect r = option.rect.adjusted(0, 0, -1, -1);
    if (buttonShown(index))
        r.setRight(DbGrid::editButtonRect(option.rect).left() - 1);
    editor->setGeometry(r);
}

void DbGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Closed editors live on until their deferred deletion; committing one then is a fault.
    if (editor == m_editor)
        m_editor.clear();
    QStyledItemDelegate::destroyEditor(editor, index);
}
