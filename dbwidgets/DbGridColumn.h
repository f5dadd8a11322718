#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// One column of a data grid: which field it shows and how. A field name the dataset lacks leaves
// the cells empty; the column's edit button still works.
class DbGridColumn : public QObject {
    Q_OBJECT
public:
    enum class ButtonStyle { None, Plus, Ellipsis };

    DbGridColumn(const QString& fieldName, const QString& title, int width, QObject* parent = nullptr);

    const QString& fieldName() const { return m_fieldName; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // The design width: the pixel width, or the share when the grid fits its columns.
    int width() const { return m_width; }
    void setWidth(int width);
    Qt::Alignment alignment() const { return m_alignment; }
    Qt::Alignment titleAlignment() const { return m_titleAlignment; }
    void setAlignment(Qt::Alignment cells);
    void setTitleAlignment(Qt::Alignment title);
    // Invalid: the grid's own colour.
    QColor background() const { return m_background; }
    void setBackground(const QColor& colour);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    ButtonStyle buttonStyle() const { return m_buttonStyle; }
    void setButtonStyle(ButtonStyle style);
    bool isButtonVisible() const { return m_buttonVisible; }
    void setButtonVisible(bool visible);
    bool hasVisibleButton() const { return m_buttonStyle != ButtonStyle::None && m_buttonVisible; }

    // The grid reports a click on the column's edit button here.
    void clickButton() { emit buttonClicked(); }

signals:
    void changed();
    void widthChanged();
    void buttonClicked();

private:
    QString m_fieldName;
    QString m_title;
    int m_width;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft;
    QColor m_background;
    bool m_readOnly = false;
    bool m_wordWrap = false;
    bool m_visible = true;
    ButtonStyle m_buttonStyle = ButtonStyle::None;
    bool m_buttonVisible = true;
};
