#include "dbwidgets/DbGrid.h"

#include "dataset/DbDataSource.h"
#include "dataset/DbError.h"
#include "dataset/DbField.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbGridDelegate.h"
#include "dbwidgets/DbGridFindDialog.h"
#include "dbwidgets/DbGridHeader.h"
#include "dbwidgets/DbGridModel.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/RowsWaitProgress.h"
#include "dbwidgets/RunHandler.h"
#include "dbwidgets/StorableTextInput.h"
#include "dbwidgets/WorkProgress.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <map>

const QString DbGrid::deleteQuestion = QStringLiteral("Delete record?");

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new DbGridModel(this))
    , m_delegate(new DbGridDelegate(*this)) {
    setHorizontalHeader(new DbGridHeader(Qt::Horizontal, *this));
    setVerticalHeader(new DbGridHeader(Qt::Vertical, *this));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setWordWrap(false);
    setShowGrid(false); // the delegate draws column and row lines separately
    setCornerButtonEnabled(false);
    setEditTriggers(AnyKeyPressed | DoubleClicked | EditKeyPressed);
    setSelectionBehavior(SelectItems);
    // Every row has the same height: nothing is measured per row, however many rows there are.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setStretchLastSection(false);

    connect(m_delegate, &DbGridDelegate::typed, this, &DbGrid::onCellTyping);
    // An editor is closed while its index still means something; see rowsAboutToBeRemoved.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { closeOpenEditor(false); });
    connect(qApp, &QApplication::focusChanged, this, &DbGrid::onFocusChanged);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // A user's drag in fitted mode sets new proportions; the fit follows once the drag step is done.
        if (m_autoFit && !m_fitting) {
            for (int c : visibleColumns())
                column(c)->blockSignals(true), column(c)->setWidth(columnWidth(c)),
                    column(c)->blockSignals(false);
            QMetaObject::invokeMethod(this, &DbGrid::fitColumns, Qt::QueuedConnection);
        }
    });
    setOptions(Editing | Titles | Indicator | ColumnResize | ColumnLines | RowLines | Tabs | ConfirmDelete |
               CancelOnExit);
    updateRowHeight();
}

DbGrid::~DbGrid() {
    disconnect(qApp, nullptr, this, nullptr);
}

DbDataSource* DbGrid::dataSource() const {
    return m_model->dataSource();
}

DbDataSet* DbGrid::dataSet() const {
    return m_model->dataSet();
}

void DbGrid::setDataSource(DbDataSource* source) {
    if (DbDataSource* old = dataSource())
        disconnect(old, nullptr, this, nullptr);
    // The model connects first, so the grid always sees an up-to-date model.
    m_model->setDataSource(source);
    if (source) {
        // Typing in an open cell reaches the field before any post or settle, whoever starts it.
        connect(source, &DbDataSource::updateRecord, this, &DbGrid::commitOpenEditor);
        connect(source, &DbDataSource::currentRowChanged, this, &DbGrid::followDataSet);
        connect(source, &DbDataSource::reset, this, [this] { followDataSet(-1); });
        connect(source, &DbDataSource::dataSetChanged, this, [this] { followDataSet(-1); });
        connect(source, &DbDataSource::stateChanged, this, [this] {
            if (DbDataSet* ds = dataSet())
                updateRow(ds->currentRow());
        });
        connect(source, &DbDataSource::streamingChanged, this, [this](bool on) { m_busy.setOn(on); });
        connect(source, &DbDataSource::dataSetChanged, this, [this] {
            m_busy.setOn(dataSet() && dataSet()->isStreaming());
            if (DbDataSet* ds = dataSet())
                RowsWaitProgress::install(*ds, this);
        });
    }
    m_busy.setOn(dataSet() && dataSet()->isStreaming());
    if (DbDataSet* ds = dataSet())
        RowsWaitProgress::install(*ds, this);
    followDataSet(-1);
}

DbGridColumn* DbGrid::addColumn(const QString& fieldName, const QString& title, int width) {
    DbGridColumn* c = m_model->addColumn(fieldName, title, width);
    connect(c, &DbGridColumn::changed, this, &DbGrid::applyColumns);
    connect(c, &DbGridColumn::widthChanged, this, [this, c] { onColumnWidthChanged(c); });
    onColumnWidthChanged(c);
    applyColumns();
    return c;
}

DbGridColumn* DbGrid::column(int index) const {
    return m_model->column(index);
}

int DbGrid::gridColumnCount() const {
    return static_cast<int>(m_model->columns().size());
}

DbGridColumn* DbGrid::columnByFieldName(const QString& fieldName) const {
    for (DbGridColumn* c : m_model->columns()) {
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

void DbGrid::setOptions(Options options) {
    m_options = options;
    applyOptions();
}

void DbGrid::setOption(Option option, bool on) {
    m_options.setFlag(option, on);
    applyOptions();
}

void DbGrid::applyOptions() {
    horizontalHeader()->setVisible(testOption(Titles));
    verticalHeader()->setVisible(testOption(Indicator));
    horizontalHeader()->setSectionsMovable(testOption(ColumnResize));
    horizontalHeader()->setSectionResizeMode(testOption(ColumnResize) ? QHeaderView::Interactive
                                                                      : QHeaderView::Fixed);
    setTabKeyNavigation(testOption(Tabs));
    setSelectionMode(testOption(EditActions) ? ExtendedSelection : SingleSelection);
    m_model->setEditable(testOption(Editing) && !m_readOnly);
    fitColumns();
    viewport()->update();
}

void DbGrid::setReadOnly(bool readOnly) {
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    if (readOnly)
        closeOpenEditor(false);
    m_model->setEditable(testOption(Editing) && !m_readOnly);
    emit readOnlyChanged(readOnly);
}

void DbGrid::setAutoFitColumns(bool on) {
    m_autoFit = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    for (DbGridColumn* c : m_model->columns())
        onColumnWidthChanged(c);
    fitColumns();
}

void DbGrid::setAlwaysShowEditButtons(bool on) {
    m_alwaysShowButtons = on;
    viewport()->update();
}

void DbGrid::setTitleFont(const QFont& font) {
    // Taken as given: a weight or style the caller left unsaid must not come from the data font.
    QFont titles = font;
    titles.setWeight(font.weight());
    titles.setStyle(font.style());
    horizontalHeader()->setFont(titles);
    horizontalHeader()->updateGeometry();
}

int DbGrid::dataRowHeight() const {
    const QFontMetrics fm(font());
    return fm.height() + std::max(0, fm.leading()) + 4;
}

void DbGrid::updateRowHeight() {
    verticalHeader()->setDefaultSectionSize(dataRowHeight());
}

QRect DbGrid::editButtonRect(const QRect& cell) {
    // Inside the cell's lines, at its right end.
    const int width = std::min(16, cell.width() - 1);
    return {cell.right() - width, cell.top(), width, cell.height() - 1};
}

int DbGrid::indicatorRow() const {
    DbDataSet* ds = dataSet();
    return ds && ds->isActive() ? ds->currentRow() : -1;
}

DbDataSet::State DbGrid::indicatorState() const {
    DbDataSet* ds = dataSet();
    return ds ? ds->state() : DbDataSet::State::Inactive;
}

bool DbGrid::hasCellSelection() const {
    if (!selectionModel())
        return false;
    int cells = 0;
    for (const QItemSelectionRange& r : selectionModel()->selection()) {
        cells += r.width() * r.height();
        if (cells > 1)
            return true;
    }
    return false;
}

bool DbGrid::canModify() const {
    DbDataSet* ds = dataSet();
    return ds && ds->isActive() && testOption(Editing) && !m_readOnly;
}

QList<int> DbGrid::visibleColumns() const {
    QList<int> result;
    for (int v = 0; v < horizontalHeader()->count(); ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        if (!isColumnHidden(logical))
            result << logical;
    }
    return result;
}

void DbGrid::applyColumns() {
    for (int i = 0; i < gridColumnCount(); ++i)
        setColumnHidden(i, !column(i)->isVisible());
    fitColumns();
    viewport()->update();
}

void DbGrid::onColumnWidthChanged(DbGridColumn* c) {
    if (m_autoFit) {
        fitColumns();
        return;
    }
    const auto& cols = m_model->columns();
    const auto it = std::find(cols.begin(), cols.end(), c);
    if (it != cols.end())
        setColumnWidth(static_cast<int>(it - cols.begin()), c->width());
}

void DbGrid::fitColumns() {
    if (!m_autoFit || m_fitting)
        return;
    const QList<int> shown = visibleColumns();
    const int available = viewport()->width();
    long long total = 0;
    for (int c : shown)
        total += std::max(0, column(c)->width());
    if (shown.isEmpty() || total <= 0 || available <= 0)
        return;
    m_fitting = true;
    int used = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int c = shown[i];
        const int w = i + 1 == shown.size() ? available - used
                                            : static_cast<int>(column(c)->width() * available / total);
        setColumnWidth(c, std::max(1, w));
        used += w;
    }
    m_fitting = false;
}

bool DbGrid::viewportEvent(QEvent* event) {
    const bool result = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitColumns();
    return result;
}

void DbGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void DbGrid::updateRow(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int y = rowViewportPosition(row);
    const int h = rowHeight(row);
    viewport()->update(QRect(0, y, viewport()->width(), h));
    verticalHeader()->viewport()->update(QRect(0, y, verticalHeader()->width(), h));
}

void DbGrid::followDataSet(int) {
    DbDataSet* ds = dataSet();
    const int target = ds && ds->isActive() ? ds->currentRow() : -1;
    const QModelIndex current = currentIndex();
    if (target < 0 || target >= m_model->rowCount()) {
        verticalHeader()->viewport()->update();
        return;
    }
    if (current.isValid() && current.row() == target) {
        updateRow(target);
        return;
    }
    int col = current.isValid() ? current.column() : -1;
    if (col < 0) {
        const QList<int> shown = visibleColumns();
        col = shown.isEmpty() ? 0 : shown.first();
    }
    m_following = true;
    selectionModel()->setCurrentIndex(m_model->index(target, col), QItemSelectionModel::ClearAndSelect);
    m_following = false;
    scrollTo(currentIndex());
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (m_model->isChangingRows()) {
        // The view moves its current cell off a row the dataset is removing (or resetting). That is
        // no move of the user's: the dataset says where it stands once it is done, and the grid
        // follows. Turning this into a dataset move would settle the row a second time while its
        // removal is still being announced. An editor of the vanishing row is dropped, not written.
        closeOpenEditor(false);
        QTableView::currentChanged(current, previous);
        return;
    }
    // The base commits and closes an editor left open in the previous cell, while the dataset
    // still stands on that cell's row.
    QTableView::currentChanged(current, previous);
    if (previous.row() != current.row()) {
        updateRow(previous.row());
        updateRow(current.row());
    }
    DbDataSet* ds = dataSet();
    if (m_following || !ds || !ds->isActive() || !current.isValid() || current.row() == ds->currentRow())
        return;
    // The grid's own work ends here on an error: nothing unwinds through Qt's selection code.
    bool moved = false;
    runHandler([&] {
        try {
            // Stores a changed row, drops an unchanged new one.
            ds->moveTo(current.row());
            moved = true;
        } catch (...) {
            followDataSet(-1);
            throw;
        }
    });
    if (!moved)
        return;
    if (testOption(ClearSelection) && previous.row() != current.row() &&
        !(QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
        selectionMode() != SingleSelection)
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
}

void DbGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // The base would hide the open editor of a vanishing row while it has the focus, and the
    // focus chain would then press Tab in the grid. Closing it here hands the focus to the grid.
    const QModelIndex current = currentIndex();
    if (m_delegate->openEditor() && current.row() >= start && current.row() <= end)
        closeOpenEditor(false);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Esc in a cell with no typing to undo abandons the row's edit, as Esc outside a cell does.
    const auto* line = qobject_cast<QLineEdit*>(editor);
    const bool escapeUntouched = hint == QAbstractItemDelegate::RevertModelCache && line &&
                                 line == m_delegate->openEditor() && !line->isModified();
    QTableView::closeEditor(editor, hint);
    DbDataSet* ds = dataSet();
    if (escapeUntouched && ds && ds->isEditing())
        runHandler([ds] { ds->cancel(); });
}

void DbGrid::fetchOneBatch() {
    m_model->fetchRows();
}

QModelIndex DbGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    DbDataSet* ds = dataSet();
    const bool ctrl = modifiers & Qt::ControlModifier;
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && ctrl && ds && ds->isActive()) {
        // The real first or last row, fetching what is missing, in the current column; also from a list
        // whose first rows are still to come.
        bool moved = false;
        runHandler([&] {
            if (cursorAction == MoveHome)
                ds->first();
            else
                ds->last();
            moved = true;
        });
        const QList<int> shown = visibleColumns();
        if (!moved || ds->currentRow() < 0 || (!current.isValid() && shown.isEmpty()))
            return current;
        return m_model->index(ds->currentRow(), current.isValid() ? current.column() : shown.first());
    }
    if (!current.isValid() || !ds || !ds->isActive())
        return QTableView::moveCursor(cursorAction, modifiers);
    // Arrows and page keys at the last fetched row go on into the rows not fetched yet.
    if ((cursorAction == MoveDown || cursorAction == MovePageDown) &&
        current.row() + 1 >= m_model->rowCount())
        fetchOneBatch();
    if (cursorAction != MoveNext && cursorAction != MovePrevious)
        return QTableView::moveCursor(cursorAction, modifiers);
    // Tab goes on in the next row at a row's end, Shift+Tab in the previous row; it stops at the ends.
    const QList<int> shown = visibleColumns();
    if (shown.isEmpty())
        return current;
    qsizetype pos = shown.indexOf(current.column());
    int row = current.row();
    if (cursorAction == MoveNext) {
        if (++pos >= shown.size()) {
            if (row + 1 >= m_model->rowCount())
                fetchOneBatch();
            if (row + 1 >= m_model->rowCount())
                return appendFromLastCell(current);
            pos = 0;
            ++row;
        }
    } else {
        if (--pos < 0) {
            if (row == 0)
                return current;
            pos = shown.size() - 1;
            --row;
        }
    }
    return m_model->index(row, shown[pos]);
}

QModelIndex DbGrid::appendFromLastCell(const QModelIndex& current) {
    // Tab at the last cell of the last row appends a new row, as Down does there; an unchanged
    // new row at the end stays as it is.
    DbDataSet* ds = dataSet();
    const QList<int> shown = visibleColumns();
    if (!canModify() || shown.isEmpty() || (ds->state() == DbDataSet::State::Insert && !ds->isModified()))
        return current;
    bool appended = false;
    runHandler([&] {
        ds->append();
        appended = true;
    });
    if (!appended || ds->currentRow() < 0)
        return current;
    return m_model->index(ds->currentRow(), shown.first());
}

void DbGrid::verticalScrollbarAction(int action) {
    m_scrollAction = action;
    QTableView::verticalScrollbarAction(action);
}

void DbGrid::verticalScrollbarValueChanged(int value) {
    QScrollBar* bar = verticalScrollBar();
    const bool toBottom = value == bar->maximum() &&
                          (bar->isSliderDown() || m_scrollAction == QAbstractSlider::SliderToMaximum);
    m_scrollAction = QAbstractSlider::SliderNoAction;
    DbDataSet* ds = dataSet();
    if (toBottom && ds && m_model->hasUnreadRows()) {
        // The bottom of the scroll bar is the real end of the list: every missing row is fetched and
        // the bar stays at the bottom of the longer range.
        runHandler([ds] { ds->fetchAll(); });
        updateGeometries();
        bar->setValue(bar->maximum());
        return;
    }
    QTableView::verticalScrollbarValueChanged(value);
}

bool DbGrid::startRowByTyping(QKeyEvent* event) {
    // A character typed into an empty list starts a new row and goes into its first cell.
    DbDataSet* ds = dataSet();
    const QString text = event->text();
    if (m_model->rowCount() > 0 || !canModify() || text.isEmpty() || !text.at(0).isPrint() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    bool started = false;
    runHandler([&] {
        // Rows still arriving make the list not empty: the character goes into the current cell then.
        if (!ds->isEmpty())
            return;
        ds->edit(); // with no rows this is an insert
        started = true;
    });
    return started && currentIndex().isValid();
}

void DbGrid::onCellTyping() {
    DbDataSet* ds = dataSet();
    if (ds && ds->state() == DbDataSet::State::Browse)
        runHandler([ds] { ds->edit(); });
}

void DbGrid::commitOpenEditor() {
    QLineEdit* editor = m_delegate->openEditor();
    if (!editor)
        return;
    commitData(editor);
    // Its text is in the field now; from here on the editor shows what the field holds (a re-read
    // after the post) and is not written a second time.
    editor->setModified(false);
}

void DbGrid::closeOpenEditor(bool commit) {
    QLineEdit* editor = m_delegate->openEditor();
    if (!editor)
        return;
    if (commit)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DbGrid::onFocusChanged(QWidget* old, QWidget* now) {
    if (!old || !now || !testOption(CancelOnExit))
        return;
    const auto inside = [this](QWidget* w) { return w == this || isAncestorOf(w); };
    // Only a move to another control of the same window counts as leaving the grid; a dialog does not.
    if (!inside(old) || inside(now) || now->window() != window())
        return;
    DbDataSet* ds = dataSet();
    if (ds && ds->state() == DbDataSet::State::Insert && !ds->isModified())
        runHandler([ds] { ds->cancel(); });
}

void DbGrid::deleteCurrentRecord() {
    DbDataSet* ds = dataSet();
    if (!ds || !ds->isActive() || m_readOnly || ds->isEmpty())
        return;
    if (testOption(ConfirmDelete) && !MessageBoxes::confirm(deleteQuestion, this))
        return;
    closeOpenEditor(false);
    ds->remove();
}

bool DbGrid::handleShortcut(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    DbDataSet* ds = dataSet();
    const bool active = ds && ds->isActive();

    if (testOption(EditActions)) {
        if (event->matches(QKeySequence::Copy) || (key == Qt::Key_Insert && mods == Qt::ControlModifier)) {
            copySelection();
            return true;
        }
        if (event->matches(QKeySequence::Cut)) {
            cutSelection();
            return true;
        }
        if (event->matches(QKeySequence::Paste)) {
            paste();
            return true;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            selectAll();
            return true;
        }
    }
    if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
        if (testOption(EditActions) && hasCellSelection())
            clearSelectedCells();
        else
            deleteCurrentRecord();
        return true;
    }
    if (key == Qt::Key_F && mods == Qt::ControlModifier && testOption(DialogFind)) {
        showFindDialog();
        return true;
    }
    if (mods != Qt::NoModifier || !active)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        // The open editor took the first Esc; this one abandons the row's edit.
        if (ds->isEditing()) {
            ds->cancel();
            return true;
        }
        return false;
    case Qt::Key_Insert:
        if (canModify()) {
            closeOpenEditor(true);
            ds->insert();
        }
        return true;
    case Qt::Key_Tab: {
        // At the end of an unchanged new last row Tab stays, rather than leaving the grid (which
        // would drop the row).
        const QList<int> shown = visibleColumns();
        return ds->state() == DbDataSet::State::Insert && !ds->isModified() && !shown.isEmpty() &&
               currentIndex().row() == m_model->rowCount() - 1 && currentIndex().column() == shown.last() &&
               !ds->canFetchMore();
    }
    case Qt::Key_Up:
        // On the first row there is nowhere to go, but moving settles all the same: a changed row
        // is posted, an unchanged new one dropped.
        if (currentIndex().row() != 0 || !ds->isEditing())
            return false;
        closeOpenEditor(true);
        ds->prior();
        return true;
    case Qt::Key_Down: {
        const int row = currentIndex().row();
        if (row != m_model->rowCount() - 1)
            return false;
        // Rows still to come decide whether this is the last row.
        if (ds->canFetchMore())
            fetchOneBatch();
        if (row != m_model->rowCount() - 1 || ds->canFetchMore())
            return false;
        // An unchanged new row at the end stays as it is.
        if (ds->state() == DbDataSet::State::Insert && !ds->isModified())
            return true;
        if (canModify()) {
            closeOpenEditor(true);
            ds->append();
        }
        return true;
    }
    default:
        return false;
    }
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    bool handled = true;
    runHandler([&] { handled = handleShortcut(event); });
    if (handled) {
        event->accept();
        return;
    }
    // The base opens the new row's editor and hands it the character.
    startRowByTyping(event);
    QTableView::keyPressEvent(event);
}

QModelIndex DbGrid::buttonAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !m_delegate->buttonShown(index))
        return {};
    return editButtonRect(visualRect(index)).contains(pos) ? index : QModelIndex();
}

void DbGrid::mousePressEvent(QMouseEvent* event) {
    m_pressedButton =
        event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : QModelIndex();
    QTableView::mousePressEvent(event);
}

void DbGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QPersistentModelIndex pressed = m_pressedButton;
    m_pressedButton = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || !pressed.isValid())
        return;
    if (buttonAt(event->position().toPoint()) == QModelIndex(pressed))
        column(pressed.column())->clickButton();
}

void DbGrid::showFindDialog() {
    if (!m_findDialog) {
        m_findDialog = new DbGridFindDialog(this);
        connect(m_findDialog, &DbGridFindDialog::findNext, this,
                [this](const DbGridSearch& search) { runHandler([&] { findNext(search); }); });
    }
    QStringList titles;
    for (DbGridColumn* c : m_model->columns())
        titles << c->title();
    m_findDialog->setColumns(titles, std::max(0, currentIndex().column()));
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

bool DbGrid::findNext(const DbGridSearch& search) {
    const int from = currentIndex().isValid() ? currentIndex().row() : -1;
    // A search through many rows lets the window answer and can be given up (Esc, Cancel).
    WorkProgress progress(this, QStringLiteral("Поиск"), QStringLiteral("Поиск «%1»").arg(search.text),
                          m_model->rowCount());
    const int row = search.findRow(*m_model, from, [&](int looked) {
        progress.setTotal(m_model->rowCount());
        if (!progress.step(looked))
            throw WaitCancelled();
    });
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    const int col = search.column >= 0 ? search.column : std::max(0, currentIndex().column());
    setCurrentIndex(m_model->index(row, col));
    scrollTo(currentIndex());
    return true;
}

namespace {

// Selected cells row by row, in the columns' visual order; the current cell when none is selected.
std::map<int, std::map<int, QModelIndex>> cellsByRow(const QTableView& view) {
    QModelIndexList cells = view.selectionModel()->selectedIndexes();
    if (cells.isEmpty() && view.currentIndex().isValid())
        cells << view.currentIndex();
    std::map<int, std::map<int, QModelIndex>> rows;
    for (const QModelIndex& i : cells) {
        if (!view.isColumnHidden(i.column()))
            rows[i.row()][view.horizontalHeader()->visualIndex(i.column())] = i;
    }
    return rows;
}

} // namespace

void DbGrid::copySelection() {
    QStringList lines;
    for (const auto& [row, cells] : cellsByRow(*this)) {
        QStringList values;
        for (const auto& [visual, index] : cells)
            values << index.data(Qt::DisplayRole).toString();
        lines << values.join(QLatin1Char('\t'));
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void DbGrid::cutSelection() {
    if (!canModify())
        return;
    copySelection();
    clearSelectedCells();
}

void DbGrid::clearSelectedCells() {
    if (!canModify())
        return;
    closeOpenEditor(true);
    for (const auto& [row, cells] : cellsByRow(*this)) {
        for (const auto& [visual, index] : cells) {
            if (index.flags() & Qt::ItemIsEditable)
                m_model->setData(index, QString());
        }
    }
}

void DbGrid::paste() {
    const QModelIndex start = currentIndex();
    if (!canModify() || !start.isValid())
        return;
    closeOpenEditor(true);
    QString text = QGuiApplication::clipboard()->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int firstVisual = horizontalHeader()->visualIndex(start.column());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int row = start.row() + static_cast<int>(i);
        if (row >= m_model->rowCount())
            break;
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        for (qsizetype j = 0; j < values.size(); ++j) {
            const int visual = firstVisual + static_cast<int>(j);
            if (visual >= horizontalHeader()->count())
                break;
            const QModelIndex index = m_model->index(row, horizontalHeader()->logicalIndex(visual));
            if (index.flags() & Qt::ItemIsEditable) {
                // As a paste into the cell's editor: what the field can store, as much as it takes.
                const DbField* field = m_model->field(index.column());
                const int room =
                    field && field->type() == FieldType::String && field->size() > 0 ? field->size() : -1;
                m_model->setData(index, StorableTextInput::storable(values[j], room));
            }
        }
    }
}
