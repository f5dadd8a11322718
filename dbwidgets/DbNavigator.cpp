/*
 * A bar of ten tool buttons that drive the dataset behind a data source. The constructor creates
 * the buttons in a fixed order, and each button's index is the bit position of its Button value.
 * Clicks go through runHandler into click, which calls the dataset and then refreshes the button
 * states. updateStates works out every button's enabled state from the dataset's activity, current
 * row, editing state and the read-only flag; it runs on each data-source signal it is connected
 * to, on enable changes and after each click. layoutButtons splits the bar's width among the
 * visible buttons.
 */
#include "dbwidgets/DbNavigator.h"

#include "dataset/DbDataSource.h"
#include "dbwidgets/NavigatorGlyphs.h"
#include "dbwidgets/RunHandler.h"

#include <QEvent>
#include <QToolButton>

#include <bit>

DbNavigator::DbNavigator(QWidget* parent)
    : QWidget(parent) {
    static const char* const names[buttonCount] = {"first",  "prior", "next", "last",   "insert",
                                                   "delete", "edit",  "post", "cancel", "refresh"};
    for (int i = 0; i < buttonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(NavigatorGlyphs::icon(i));
        b->setIconSize(QSize(12, 12));
        // Button i is bit 1<<i, so i=4 gives Insert (0x010); indexOf turns the bit back into 4 by
        // counting trailing zeros.
        const auto which = static_cast<Button>(1 << i);
        // which is captured by value because the lambda is called long after the loop has ended.
        connect(b, &QToolButton::clicked, this, [this, which] { runHandler([&] { click(which); }); });
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
    setMinimumHeight(16);
    resize(240, 25);
    // With no data source yet, every button starts disabled.
    updateStates();
}

int DbNavigator::indexOf(Button which) {
    return std::countr_zero(static_cast<unsigned>(which));
}

QToolButton* DbNavigator::button(Button which) const {
    return m_buttons[static_cast<std::size_t>(indexOf(which))];
}

void DbNavigator::setDataSource(DbDataSource* source) {
    // Drops every connection from the old source to this bar, so its signals stop updating the
    // states.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DbDataSource::dataSetChanged, this, &DbNavigator::updateStates);
        connect(source, &DbDataSource::stateChanged, this, &DbNavigator::updateStates);
        connect(source, &DbDataSource::reset, this, &DbNavigator::updateStates);
        connect(source, &DbDataSource::rowsInserted, this, &DbNavigator::updateStates);
        connect(source, &DbDataSource::rowsRemoved, this, &DbNavigator::updateStates);
        connect(source, &DbDataSource::currentRowChanged, this, &DbNavigator::updateStates);
        // The end of the rows decides whether Next and Last are offered at the last row.
        connect(source, &DbDataSource::streamingChanged, this, &DbNavigator::updateStates);
    }
    updateStates();
}

DbDataSet* DbNavigator::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DbNavigator::setVisibleButtons(Buttons buttons) {
    m_visible = buttons;
    layoutButtons();
}

void DbNavigator::setHints(const QStringList& hints) {
    for (int i = 0; i < buttonCount && i < hints.size(); ++i)
        m_buttons[static_cast<std::size_t>(i)]->setToolTip(hints[i]);
}

void DbNavigator::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    updateStates();
}

void DbNavigator::click(Button which) {
    DbDataSet* ds = dataSet();
    // The enabled check makes a call from code follow the same rules as the mouse; for example,
    // Post does nothing while the dataset is not editing.
    if (!ds || !button(which)->isEnabled())
        return;
    switch (which) {
    case First:
        ds->first();
        break;
    case Prior:
        ds->prior();
        break;
    case Next:
        ds->next();
        break;
    case Last:
        ds->last();
        break;
    case Insert:
        ds->insert();
        break;
    case Delete:
        ds->remove();
        break;
    case Edit:
        ds->edit();
        break;
    case Post:
        ds->post();
        break;
    case Cancel:
        ds->cancel();
        break;
    case Refresh:
        ds->refresh();
        break;
    }
    // Moves that land where they started send no signal, yet bof/eof may have changed.
    updateStates();
    emit clicked(which);
}

void DbNavigator::updateStates() {
    DbDataSet* ds = dataSet();
    // A disabled bar, or a missing or inactive dataset, counts as 0 rows and current row -1, which
    // turns off every button.
    const bool active = isEnabled() && ds && ds->isActive();
    const int rows = active ? ds->rowCount() : 0;
    const int current = active ? ds->currentRow() : -1;
    const bool editing = active && ds->isEditing();
    const bool up = active && current > 0;
    // At the last row read, Next and Last stay on only while the dataset can fetch more: with 10
    // rows and current row 9, they depend on canFetchMore.
    const bool down = active && current >= 0 && (current < rows - 1 || ds->canFetchMore());
    const bool canModify = active && !m_readOnly;
    const bool hasRows = rows > 0;

    button(First)->setEnabled(up);
    button(Prior)->setEnabled(up);
    button(Next)->setEnabled(down);
    button(Last)->setEnabled(down);
    button(Insert)->setEnabled(canModify);
    button(Delete)->setEnabled(canModify && hasRows);
    button(Edit)->setEnabled(canModify && hasRows && !editing);
    button(Post)->setEnabled(canModify && editing);
    // Cancel does not depend on the read-only flag, so an edit in progress can still be dropped.
    button(Cancel)->setEnabled(editing);
    // Refreshing settles a pending edit first, so it is offered while editing too.
    button(Refresh)->setEnabled(active && hasRows);
}

void DbNavigator::layoutButtons() {
    QList<QToolButton*> shown;
    for (int i = 0; i < buttonCount; ++i) {
        QToolButton* b = m_buttons[static_cast<std::size_t>(i)];
        const bool visible = m_visible.testFlag(static_cast<Button>(1 << i));
        b->setVisible(visible);
        if (visible)
            shown << b;
    }
    // With no visible button there is nothing to place, and the division by count below is never
    // reached.
    if (shown.isEmpty())
        return;
    // Equal shares; the pixels left over go to the buttons from the left, one each.
    const int count = static_cast<int>(shown.size());
    // With a width of 243 and 5 buttons, share is 48 and rest is 3, so the widths are 49, 49, 49,
    // 48 and 48.
    const int share = width() / count;
    const int rest = width() % count;
    int x = 0;
    for (int i = 0; i < count; ++i) {
        const int w = share + (i < rest ? 1 : 0);
        shown[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

void DbNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DbNavigator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Enabling or disabling the bar or a parent changes isEnabled(), which updateStates folds into
    // every button.
    if (event->type() == QEvent::EnabledChange)
        updateStates();
}
