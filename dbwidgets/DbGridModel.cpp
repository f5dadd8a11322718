/*
 * Adapts a DbDataSource's dataset to a Qt table model. Columns are DbGridColumn objects owned by
 * the model, rows are dataset rows, and each column's field is looked up by name into m_fields.
 * resolveFields runs inside a reset or column insertion whenever the columns or the dataset
 * change. The source's reset and row signals become Qt begin/end pairs, with m_resetting,
 * m_inserting and m_removing pairing them and suppressing row signals during a reset. Edits go
 * through setData into the dataset, and dataset errors go through runHandler or a queued error box
 * instead of the view's code.
 */
#include "dbwidgets/DbGridModel.h"

#include "dataset/DbDataSource.h"
#include "dataset/DbError.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/RunHandler.h"

#include <QBrush>

namespace {
// The number of rows requested from the dataset per fetch.
constexpr int fetchBatch = 256;
}

DbGridModel::DbGridModel(QObject* parent)
    : QAbstractTableModel(parent) {}

DbDataSet* DbGridModel::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DbGridModel::setDataSource(DbDataSource* source) {
    beginResetModel();
    // Drops every connection from the old source to this model, including the destroyed handler.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &DbDataSource::dataSetChanged, this, &DbGridModel::bind);
        connect(source, &DbDataSource::aboutToReset, this, &DbGridModel::onAboutToReset);
        connect(source, &DbDataSource::reset, this, &DbGridModel::onReset);
        connect(source, &DbDataSource::rowsAboutToBeInserted, this, &DbGridModel::onRowsAboutToBeInserted);
        connect(source, &DbDataSource::rowsInserted, this, &DbGridModel::onRowsInserted);
        connect(source, &DbDataSource::rowsAboutToBeRemoved, this, &DbGridModel::onRowsAboutToBeRemoved);
        connect(source, &DbDataSource::rowsRemoved, this, &DbGridModel::onRowsRemoved);
        connect(source, &DbDataSource::rowChanged, this, &DbGridModel::onRowChanged);
        // When the source is destroyed, the model drops it and clears its fields in one reset, so
        // views never read from it afterwards.
        connect(source, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_source = nullptr;
            resolveFields();
            endResetModel();
        });
    }
    resolveFields();
    endResetModel();
}

void DbGridModel::bind() {
    // Forgets which read errors were already shown, so the new dataset's errors are reported
    // again.
    m_reported.clear();
    // A reset begun by the old dataset ends here: the new one may never send it.
    if (!m_resetting)
        beginResetModel();
    // All pending flags are dropped along with the old dataset's rows.
    m_resetting = false;
    m_inserting = m_removing = false;
    resolveFields();
    endResetModel();
}

DbGridColumn* DbGridModel::addColumn(const QString& fieldName, const QString& title, int width) {
    const int at = static_cast<int>(m_columns.size());
    beginInsertColumns(QModelIndex(), at, at);
    // Parented to the model, which therefore deletes its columns.
    auto* c = new DbGridColumn(fieldName, title, width, this);
    m_columns.push_back(c);
    resolveFields();
    endInsertColumns();
    // The column's position is looked up when the signal fires, then its header and all its cells
    // are announced as changed.
    connect(c, &DbGridColumn::changed, this, [this, c] {
        const auto it = std::find(m_columns.begin(), m_columns.end(), c);
        const int col = static_cast<int>(it - m_columns.begin());
        emit headerDataChanged(Qt::Horizontal, col, col);
        // With no rows, no cell range is emitted, since index(0, col) would be invalid.
        if (rowCount() > 0)
            emit dataChanged(index(0, col), index(rowCount() - 1, col));
    });
    return c;
}

DbGridColumn* DbGridModel::column(int index) const {
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return nullptr;
    return m_columns[static_cast<std::size_t>(index)];
}

DbField* DbGridModel::field(int column) const {
    if (column < 0 || column >= static_cast<int>(m_fields.size()))
        return nullptr;
    return m_fields[static_cast<std::size_t>(column)];
}

void DbGridModel::resolveFields() {
    // Filled with nulls to the column count first, so field() gives null for every column without
    // a dataset, and for any name the dataset lacks.
    m_fields.assign(m_columns.size(), nullptr);
    DbDataSet* ds = dataSet();
    if (!ds)
        return;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        m_fields[i] = ds->findField(m_columns[i]->fieldName());
}

void DbGridModel::setEditable(bool editable) {
    if (m_editable == editable)
        return;
    m_editable = editable;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::EditRole});
}

int DbGridModel::rowCount(const QModelIndex& parent) const {
    // Between aboutToReset and reset the model reports no rows, so views read nothing from rows
    // being replaced.
    if (parent.isValid() || m_resetting)
        return 0;
    DbDataSet* ds = dataSet();
    return ds && ds->isActive() ? ds->rowCount() : 0;
}

int DbGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DbGridModel::data(const QModelIndex& index, int role) const {
    // A valid index also means the column exists, so c is non-null below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const DbGridColumn* c = column(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const DbField* f = field(index.column());
        if (!f)
            return QString();
        // A value its field cannot hold leaves the cell empty (and read-only, see flags). The error is
        // shown once per field, not on every repaint.
        try {
            // Display and edit both use the formatted text, so the editor opens with what the cell
            // shows, and setData compares against that same text.
            return dataSet()->displayText(index.row(), *f);
        } catch (const DbError& e) {
            reportUnreadable(e.message());
            return QString();
        }
    }
    case Qt::TextAlignmentRole:
        // Vertical centring is always added to the column's horizontal alignment.
        return QVariant::fromValue(c->alignment() | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // An invalid colour returns nothing, and the delegate keeps the palette base.
        if (c->background().isValid())
            return QBrush(c->background());
        return {};
    default:
        return {};
    }
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    const DbGridColumn* c = column(section);
    if (!c)
        return {};
    if (role == Qt::DisplayRole)
        return c->title();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(c->titleAlignment() | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // A cell is editable only if the model is editable, the field is resolved, the column is not
    // read-only and the row's value can be read.
    const DbField* fd = field(index.column());
    // A value nobody could read is not typed over, pasted over or cleared by accident.
    if (m_editable && fd && !column(index.column())->isReadOnly() && dataSet()->canRead(index.row(), *fd))
        f |= Qt::ItemIsEditable;
    return f;
}

void DbGridModel::reportUnreadable(const QString& message) const {
    // Keyed by message text, so each distinct message is boxed once until bind clears the set,
    // however many cells raise it.
    if (m_reported.contains(message))
        return;
    m_reported.insert(message);
    // Painting asked for the value: the box waits until the paint is over.
    QMetaObject::invokeMethod(
        const_cast<DbGridModel*>(this),
        [message] { Application::showEscapedError(std::make_exception_ptr(DbError(message))); },
        Qt::QueuedConnection);
}

bool DbGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    DbDataSet* ds = dataSet();
    DbField* f = field(index.column());
    const QString text = value.toString();
    // Unchanged text is not written, so committing an untouched value leaves the dataset out of
    // edit state.
    if (ds->displayText(index.row(), *f) == text)
        return false;
    // Called from the view's editor commit: an error is shown here, not unwound through the view.
    bool written = false;
    // written is set only after setAsString returns, so a failing move, edit or write reports
    // false to the view.
    runHandler([&] {
        // The dataset cursor moves to the edited row first, and edit mode starts only if not
        // already on, so several cells of one row share one edit.
        if (ds->currentRow() != index.row())
            ds->moveTo(index.row());
        if (!ds->isEditing())
            ds->edit();
        f->setAsString(text);
        written = true;
    });
    return written;
}

bool DbGridModel::canFetchMore(const QModelIndex& parent) const {
    DbDataSet* ds = dataSet();
    // hasUnreadRows rejects a null dataset before isStreaming is called on it.
    return !parent.isValid() && hasUnreadRows() && !ds->isStreaming();
}

void DbGridModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        fetchRows();
}

bool DbGridModel::hasUnreadRows() const {
    DbDataSet* ds = dataSet();
    return !isChangingRows() && ds && ds->canFetchMore();
}

void DbGridModel::fetchRows() {
    // Asked for from inside the view's own code: an error must not unwind through it.
    if (hasUnreadRows())
        runHandler([this] { dataSet()->fetchMore(fetchBatch); });
}

QString DbGridModel::cellText(int row, int column, bool formatted) const {
    const DbField* f = field(column);
    if (!f)
        return {};
    // Formatted gives the text the cells show; otherwise the raw value's string form.
    if (formatted)
        return dataSet()->displayText(row, *f);
    return dataSet()->value(row, *f).toString();
}

void DbGridModel::onAboutToReset() {
    if (m_resetting)
        return;
    // A second aboutToReset before reset does not begin a second model reset.
    beginResetModel();
    m_resetting = true;
}

void DbGridModel::onReset() {
    // A reset arriving without aboutToReset still gets a complete begin/end pair.
    if (!m_resetting)
        beginResetModel();
    m_resetting = false;
    m_inserting = m_removing = false;
    resolveFields();
    endResetModel();
}

// Row notifications sent while a reset is under way (the first fetch of an opening) are covered
// by the reset.
// The flags stay up until the views have finished reacting, so the grid can tell its own moves from
// the ones a view makes because rows came or went.
void DbGridModel::onRowsAboutToBeInserted(int first, int last) {
    if (m_resetting)
        return;
    m_inserting = true;
    beginInsertRows(QModelIndex(), first, last);
}

void DbGridModel::onRowsInserted() {
    // Only an insertion this model began is ended; the ones skipped during a reset are ignored
    // here as well.
    if (!m_inserting)
        return;
    endInsertRows();
    m_inserting = false;
}

void DbGridModel::onRowsAboutToBeRemoved(int first, int last) {
    if (m_resetting)
        return;
    m_removing = true;
    beginRemoveRows(QModelIndex(), first, last);
}

void DbGridModel::onRowsRemoved() {
    // Likewise, only a removal this model began is ended.
    if (!m_removing)
        return;
    endRemoveRows();
    m_removing = false;
}

void DbGridModel::onRowChanged(int row) {
    // Changes during a reset, for rows outside the current count, or with no columns are ignored,
    // so no invalid index is emitted.
    if (m_resetting || row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
