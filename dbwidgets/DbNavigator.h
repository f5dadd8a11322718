#pragma once

#include "dataset/DbDataSource.h"

#include "dataset/DbDataSet.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;

// The navigator bar: flat buttons that move through and change the dataset of a data source.
// Its delete button deletes at once, without a question.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button {
        First = 0x001,
        Prior = 0x002,
        Next = 0x004,
        Last = 0x008,
        Insert = 0x010,
        Delete = 0x020,
        Edit = 0x040,
        Post = 0x080,
        Cancel = 0x100,
        Refresh = 0x200,
    };
    Q_DECLARE_FLAGS(Buttons, Button)
    static constexpr int buttonCount = 10;
    static constexpr Buttons allButtons = Buttons(0x3FF);

    explicit DbNavigator(QWidget* parent = nullptr);

    void setDataSource(DbDataSource* source);
    DbDataSource* dataSource() const { return m_source; }

    // The visible buttons share the bar's width.
    void setVisibleButtons(Buttons buttons);
    Buttons visibleButtons() const { return m_visible; }
    // One hint per button in the bar's fixed order, first to refresh.
    void setHints(const QStringList& hints);
    QToolButton* button(Button which) const;

    // Nothing that changes data is offered while read-only (the window ties this to its grid).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // What a click on the button does.
    void click(Button which);

signals:
    void clicked(DbNavigator::Button which);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int indexOf(Button which);
    void layoutButtons();
    void updateStates();
    DbDataSet* dataSet() const;

    QPointer<DbDataSource> m_source;
    std::array<QToolButton*, buttonCount> m_buttons{};
    Buttons m_visible = allButtons;
    bool m_readOnly = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DbNavigator::Buttons)
