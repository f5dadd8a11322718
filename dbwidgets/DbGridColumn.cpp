/*
 * Each setter stores one column property and emits changed. DbGridModel::addColumn turns that
 * signal into a repaint of the column's header and all its cells. No setter compares against the
 * old value, so setting the same value still signals.
 */
#include "dbwidgets/DbGridColumn.h"

DbGridColumn::DbGridColumn(const QString& fieldName, const QString& title, int width, QObject* parent)
    : QObject(parent)
    , m_fieldName(fieldName)
    , m_title(title)
    , m_width(width) {}

void DbGridColumn::setTitle(const QString& title) {
    m_title = title;
    emit changed();
}

void DbGridColumn::setWidth(int width) {
    m_width = width;
    // Only width has a separate signal. It is emitted before changed, so for direct connections
    // width listeners run before the model repaints the column.
    emit widthChanged();
    emit changed();
}

void DbGridColumn::setAlignment(Qt::Alignment cells) {
    m_alignment = cells;
    emit changed();
}

void DbGridColumn::setTitleAlignment(Qt::Alignment title) {
    m_titleAlignment = title;
    emit changed();
}

void DbGridColumn::setBackground(const QColor& colour) {
    m_background = colour;
    emit changed();
}

void DbGridColumn::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    emit changed();
}

void DbGridColumn::setWordWrap(bool on) {
    m_wordWrap = on;
    emit changed();
}

void DbGridColumn::setVisible(bool visible) {
    m_visible = visible;
    emit changed();
}

void DbGridColumn::setButtonStyle(ButtonStyle style) {
    m_buttonStyle = style;
    emit changed();
}

void DbGridColumn::setButtonVisible(bool visible) {
    m_buttonVisible = visible;
    emit changed();
}
