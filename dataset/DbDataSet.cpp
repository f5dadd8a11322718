/*
 * Implements a dataset over one SELECT. Rows are read into a RowStore either on demand or by a
 * reader thread through StreamHandOver, and only the first m_visible stored rows are announced to
 * bound views. One PendingRow holds the row being edited or inserted, placed at its view row on
 * top of the store. Posting writes through the insert or update query, commits retaining when
 * auto-commit is on, and re-reads the row with the refresh query. Database calls made while the
 * reader may run hold a StreamHandOver::Pause, and announcements are bracketed by Announcing so
 * moves tried during them are refused.
 */
#include "dataset/DbDataSet.h"

#include "dataset/CallAside.h"
#include "dataset/Cp1251.h"
#include "dataset/DbConnection.h"
#include "dataset/DbError.h"
#include "dataset/DbQuery.h"
#include "dataset/DbTransaction.h"
#include "dataset/FbErrors.h"
#include "dataset/RowStore.h"
#include "dataset/SqlText.h"
#include "dataset/StreamHandOver.h"
#include "dataset/UpdateSql.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"

#include <QMetaObject>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>

// The values a post writes: the pending row's, with new blob content replaced by the written blob's id.
struct PostedValues {
    // The row being posted; stored starts as a copy of its values.
    PendingRow& pending;
    std::vector<CellValue> stored;
    // Set when writeNewBlobs wrote any content. It forces the re-read even while controls are
    // disabled, so the row gets the stored blob's id.
    bool newBlob = false;
};

namespace {

// Rows fetched at opening, before any control asks for more.
constexpr int kFirstBatch = 64;
// A box change waits this long at most for its first rows; the rest arrive while the window is used.
constexpr int kFirstRowsWaitMs = 10;

QString fieldTypeName(FieldType t) {
    switch (t) {
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::Blob:
        return QStringLiteral("Blob");
    }
    return {};
}

// Matches a declared field type against the column kind of the prepared statement; any other
// pairing makes bindFields fail.
bool columnFits(FieldType t, fb::ColumnKind k) {
    switch (t) {
    case FieldType::Integer:
        return k == fb::ColumnKind::Integer;
    case FieldType::String:
        return k == fb::ColumnKind::Text;
    case FieldType::Blob:
        return k == fb::ColumnKind::Blob;
    }
    return false;
}

// ":NAME" takes the row's current value, ":OLD_NAME" the value as read.
void bindParams(const DbDataSet& ds, fb::Statement& st, const QStringList& names,
                const std::vector<CellValue>& current, const std::vector<CellValue>& old) {
    // Parameters bind by position in names. A NULL cell, or a blob that has only new content and
    // no id, sets a default-constructed ParamValue.
    for (int i = 0; i < names.size(); ++i) {
        const bool isOld = names[i].startsWith(QLatin1String("OLD_"));
        // "OLD_PID" reads field PID from old, while "FIO" reads FIO from current.
        const QString fieldName = isOld ? names[i].mid(4) : names[i];
        const DbField* field = ds.findField(fieldName);
        if (!field)
            throw DbError(ds.objectName() + QStringLiteral(": Field '%1' not found").arg(fieldName));
        const CellValue& v = (isOld ? old : current)[static_cast<std::size_t>(field->index())];
        fb::ParamValue param;
        if (auto* n = std::get_if<std::int32_t>(&v))
            param = *n;
        else if (auto* text = std::get_if<std::string>(&v))
            param = *text;
        else if (auto* b = std::get_if<BlobValue>(&v); b && b->id)
            param = *b->id;
        st.setParam(static_cast<unsigned>(i), std::move(param));
    }
}

// Marks the announcement of a change of the rows; see DbDataSet::requireQuiet.
class Announcing {
public:
    // Raises the referenced depth for the object's lifetime, so requireQuiet refuses moves until
    // every announcement has ended, even when a listener throws.
    explicit Announcing(int& depth)
        : m_depth(depth) {
        ++m_depth;
    }
    ~Announcing() { --m_depth; }
    Announcing(const Announcing&) = delete;
    Announcing& operator=(const Announcing&) = delete;

private:
    int& m_depth;
};

} // namespace

DbDataSet::DbDataSet(QObject* owner, const QString& name)
    : QObject(owner)
    , m_selectQuery(new DbQuery(this, QStringLiteral("SelectQuery")))
    , m_insertQuery(new DbQuery(this, QStringLiteral("InsertQuery")))
    , m_updateQuery(new DbQuery(this, QStringLiteral("UpdateQuery")))
    , m_deleteQuery(new DbQuery(this, QStringLiteral("DeleteQuery")))
    , m_refreshQuery(new DbQuery(this, QStringLiteral("RefreshQuery"))) {
    setObjectName(name);
    // The stream calls back into the dataset to take rows, to queue an announcement, to ask
    // whether the select still has an open cursor, to close that cursor, to rethrow a reader
    // error, to start a wait display, and to word the failure of a server that is silent.
    m_stream = std::make_unique<StreamHandOver>(
        nullptr, StreamHandOver::Owner{
                     [this] { takeStreamedRows(); },
                     [this] { postAnnouncement(); },
                     [this] {
                         const fb::Statement* st = m_selectQuery->prepared();
                         return st && st->hasCursor();
                     },
                     [this] { closeCursorQuietly(); },
                     [this](const std::exception_ptr& error) { rethrowStreamError(error); },
                     [this]() -> std::unique_ptr<RowsWaiting> { return m_rowsWait ? m_rowsWait() : nullptr; },
                     [this] {
                         return namePath(m_selectQuery) +
                                QStringLiteral(":\nЧтение записей не закончилось за 20 секунд: база данных "
                                               "или сервер не отвечает. Действие не выполнено.");
                     },
                 });
}

DbDataSet::~DbDataSet() {
    m_disableCount = 1;   // nobody listens any more
    m_rowsWait = nullptr; // nobody is shown a wait either
    close();
}

void DbDataSet::setConnection(DbConnection* connection) {
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    m_connection = connection;
    if (m_connection) {
        // Before the attachment goes, the dataset closes and every query drops its prepared
        // statement, so none of them is used after the detach.
        connect(m_connection, &DbConnection::aboutToDisconnect, this, [this] {
            close();
            for (DbQuery* q : {m_selectQuery, m_insertQuery, m_updateQuery, m_deleteQuery, m_refreshQuery})
                q->unprepare();
        });
    }
}

void DbDataSet::setTransaction(DbTransaction* transaction) {
    if (m_transaction)
        disconnect(m_transaction, nullptr, this, nullptr);
    m_transaction = transaction;
    // A transaction about to end closes the dataset, because the select's cursor was opened in
    // that transaction.
    if (m_transaction)
        connect(m_transaction, &DbTransaction::aboutToEnd, this, [this] { close(); });
}

void DbDataSet::setSelectSql(const QString& sql) {
    // The select text cannot change while the reader thread is using the statement.
    m_stream->requireNotReading("Changing the statement");
    // An unterminated quote is refused here, before anything is prepared, with a parse-error
    // message.
    if (SqlText::hasUnterminatedLiteral(sql)) {
        throw DbError(QStringLiteral("SQL Parse Error in :%1 \r\n\r\n%2")
                          .arg(namePath(m_selectQuery), QStringLiteral("EOF in string detected")));
    }
    m_selectQuery->setSql(sql);
}

void DbDataSet::clearSelectSql() {
    m_stream->requireNotReading("Changing the statement");
    m_selectQuery->setSql(QString());
}
QString DbDataSet::selectSql() const {
    return m_selectQuery->sql();
}
void DbDataSet::setInsertSql(const QString& sql) {
    m_insertQuery->setSql(sql);
}
void DbDataSet::setUpdateSql(const QString& sql) {
    m_updateQuery->setSql(sql);
    // A text that UpdateSql can parse enables the per-column, guarded update in storeEdit; any
    // other text is kept and run as written.
    std::optional<UpdateSql> shape = UpdateSql::parse(sql);
    m_updateSql = shape ? std::make_unique<UpdateSql>(std::move(*shape)) : nullptr;
}
void DbDataSet::setDeleteSql(const QString& sql) {
    m_deleteQuery->setSql(sql);
}
void DbDataSet::setRefreshSql(const QString& sql) {
    m_refreshQuery->setSql(sql);
}

void DbDataSet::setGenerator(const QString& name, int step) {
    m_generator = name;
    m_generatorStep = step;
}

DbField* DbDataSet::addField(const FieldDef& def) {
    // The index given is the field's position, which also indexes every value vector,
    // m_columnOfField and m_fieldTooSmall.
    m_fields.push_back(std::make_unique<DbField>(*this, def, static_cast<int>(m_fields.size())));
    return m_fields.back().get();
}

bool DbDataSet::isModified() const {
    return m_pending && m_pending->modified;
}

DbTransaction& DbDataSet::activeTransaction() {
    if (!m_transaction)
        throw DbError(objectName() + QStringLiteral(": Transaction not assigned"));
    // Any caller that needs the transaction starts it when it is not active.
    if (!m_transaction->isActive())
        m_transaction->start();
    return *m_transaction;
}

// m_announcing counts the open Announcing scopes. A listener that moved or edited from inside
// rowsInserted or rowsRemoved would change the rows partway through an announcement.
void DbDataSet::requireQuiet() const {
    if (m_announcing > 0)
        throw DbError(objectName() +
                      QStringLiteral(": Cannot move or change the dataset while it announces a "
                                     "change of its rows"));
}

void DbDataSet::requireActive() const {
    requireQuiet();
    if (m_state == State::Inactive)
        throw DbError(objectName() + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

void DbDataSet::requireEditing() const {
    if (!isEditing())
        throw DbError(objectName() + QStringLiteral(": Dataset not in edit or insert mode"));
}

void DbDataSet::setState(State s) {
    if (m_state == s)
        return;
    m_state = s;
    notify(&DbDataSet::stateChanged, s);
}

void DbDataSet::setCurrent(int row) {
    if (m_current == row)
        return;
    m_current = row;
    notify(&DbDataSet::currentRowChanged, row);
}

// The pending new row is shown but is not yet in the store, so it adds one to the announced rows:
// 10 visible rows plus a new row at 3 give 11.
int DbDataSet::rowCount() const {
    return m_visible + (m_pending && m_pending->isNew ? 1 : 0);
}

// Rows after a pending new row sit one further down in the view than in the store. With the new
// row at 3, view row 5 is store index 4, and row 3 maps to 3, where the post inserts it.
int DbDataSet::storeIndex(int row) const {
    if (m_pending && m_pending->isNew && row > m_pending->row)
        return row - 1;
    return row;
}

// Each field matches the first column whose alias equals the field name upper-cased; a field with
// no match stays -1.
std::vector<int> DbDataSet::columnsOfFields(const fb::Statement& st) const {
    std::vector<int> map(m_fields.size(), -1);
    const auto& cols = st.columns();
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        const std::string name = m_fields[f]->fieldName().toUpper().toStdString();
        for (std::size_t c = 0; c < cols.size(); ++c) {
            if (cols[c].alias == name) {
                map[f] = static_cast<int>(c);
                break;
            }
        }
    }
    return map;
}

// Fails on a field with no column or a field of a mismatched kind. A text column longer than the
// field's declared size marks the field too small, and value() reports that only when such a cell
// is read.
void DbDataSet::bindFields() {
    fb::Statement& st = m_selectQuery->statement(m_connection->attachment(), m_transaction->handle());
    const auto map = columnsOfFields(st);
    m_fieldTooSmall.assign(m_fields.size(), false);
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        DbField& field = *m_fields[f];
        if (map[f] < 0)
            throw DbError(objectName() + QStringLiteral(": Field '%1' not found").arg(field.fieldName()));
        const fb::Column& col = st.columns()[static_cast<std::size_t>(map[f])];
        if (!columnFits(field.type(), col.kind())) {
            throw DbError(objectName() +
                          QStringLiteral(": Type mismatch for field '%1', expecting: %2 actual: %3")
                              .arg(field.fieldName(), fieldTypeName(field.type()),
                                   QString::fromStdString(col.typeName())));
        }
        m_fieldTooSmall[f] =
            field.type() == FieldType::String && col.length > static_cast<unsigned>(field.size());
    }
    m_columnOfField = map;
}

void DbDataSet::open() {
    openWith(false);
}

void DbDataSet::openStreaming() {
    openWith(true);
}

void DbDataSet::openWith(bool streaming) {
    // Opening a dataset that is already open does nothing.
    if (isActive())
        return;
    if (m_selectQuery->sql().trimmed().isEmpty())
        throw DbError(namePath(m_selectQuery) + QStringLiteral(":\nSQL text is empty"));
    if (!m_connection)
        throw DbError(objectName() + QStringLiteral(": Database not assigned"));
    DbTransaction& tr = activeTransaction();
    fb::Attachment& att = m_connection->attachment();

    std::vector<FieldType> types;
    for (const auto& f : m_fields)
        types.push_back(f->type());

    // aboutToReset is sent before preparing. A failure before the cursor opens still sends reset,
    // so views are never left between the two.
    notify(&DbDataSet::aboutToReset);
    try {
        fb::Statement& st = m_selectQuery->statement(att, tr.handle());
        bindFields();
        m_rows = std::make_unique<RowStore>(std::move(types));
        m_rows->setSource(st, m_columnOfField);
        callDatabase(m_selectQuery, [&] { st.openCursor(tr.handle()); });
    } catch (...) {
        m_rows.reset();
        m_columnOfField.clear();
        notify(&DbDataSet::reset);
        throw;
    }
    // The state is set directly here; stateChanged goes out only after reset, once the first rows
    // are in.
    m_state = State::Browse;
    ++m_opened;
    // The first rows belong to the reset: bound models learn of them with it, not as inserts.
    std::exception_ptr error;
    try {
        if (streaming)
            error = readFirstRowsStreaming();
        else
            fetchIntoStore(kFirstBatch);
    } catch (...) {
        error = std::current_exception();
    }
    // A failure while reading the first rows leaves the dataset open with the rows that did
    // arrive. Views get the reset and the state, then the error is rethrown.
    if (error) {
        m_visible = m_rows->size();
        notify(&DbDataSet::reset);
        notify(&DbDataSet::stateChanged, m_state);
        endStreamIfDone();
        rethrowStreamError(error);
    }
    m_visible = m_rows->size();
    // 64 first rows give current row 0, bof set and eof clear; no rows give current row -1 with
    // eof set.
    m_current = m_visible > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_visible == 0;
    notify(&DbDataSet::reset);
    notify(&DbDataSet::stateChanged, m_state);
    notify(&DbDataSet::currentRowChanged, m_current);
    endStreamIfDone();
}

// Returns after kFirstBatch rows or after kFirstRowsWaitMs, whichever comes first, so fewer rows
// may show at first.
std::exception_ptr DbDataSet::readFirstRowsStreaming() {
    startReader();
    return m_stream->takeUntil(kFirstBatch, std::chrono::steady_clock::now() +
                                                std::chrono::milliseconds(kFirstRowsWaitMs));
}

void DbDataSet::close() {
    if (!isActive())
        return;
    notify(&DbDataSet::aboutToReset);
    m_pending.reset(); // an unposted row is dropped without being written
    // The reader stops before the cursor is closed and the store is dropped, since its fetch
    // callback uses both.
    m_stream->stop();
    if (m_streaming) {
        m_streaming = false;
        emit streamingChanged(false);
    }
    closeCursorQuietly();
    m_rows.reset();
    m_visible = 0;
    m_current = -1;
    m_bof = m_eof = true;
    m_columnOfField.clear();
    m_state = State::Inactive;
    notify(&DbDataSet::reset);
    notify(&DbDataSet::stateChanged, m_state);
    notify(&DbDataSet::currentRowChanged, m_current);
}

// Never throws, because close() calls it, including from the destructor.
void DbDataSet::closeCursorQuietly() {
    try {
        if (fb::Statement* st = m_selectQuery->prepared())
            st->closeCursor();
    } catch (const std::exception&) {
        m_selectQuery->unprepare(); // the cursor is gone with its statement either way
    }
}

// While the reader owns the cursor, more rows may still come; otherwise only an open cursor on the
// prepared select can give more.
bool DbDataSet::canFetchMore() const {
    if (!isActive())
        return false;
    if (m_stream->ownsCursor())
        return true;
    const fb::Statement* st = m_selectQuery->prepared();
    return st && st->hasCursor();
}

int DbDataSet::fetchIntoStore(int count) {
    if (!canFetchMore())
        return 0;
    // While the pause lasts the reader stands still, so this thread fetches alone.
    const StreamHandOver::Pause pause(*m_stream);
    if (!canFetchMore())
        return 0; // the reader had read the last row
    fb::Statement& st = *m_selectQuery->prepared();
    const int before = m_rows->size();
    try {
        callDatabase(m_selectQuery, [&] {
            // A negative count reads to the end. Reaching the end closes the cursor, after which
            // canFetchMore is false.
            for (int i = 0; count < 0 || i < count; ++i) {
                if (!st.fetch()) {
                    st.closeCursor();
                    break;
                }
                m_rows->appendFrom(st);
            }
        });
    } catch (...) {
        // A cursor that failed is not read again: the rows so far stay, the error is reported once.
        closeCursorQuietly();
        throw;
    }
    // Returns the number of rows added to the store; they are not announced yet.
    return m_rows->size() - before;
}

// Announces the stored rows beyond m_visible as inserts after every shown row, a pending new row
// included. With 64 visible rows, a pending row and 128 stored rows, rows 65 to 128 are announced.
void DbDataSet::announceFetchedRows() {
    const int added = m_rows->size() - m_visible;
    if (added <= 0)
        return;
    const int firstRow = rowCount();
    Announcing announcing(m_announcing);
    notify(&DbDataSet::rowsAboutToBeInserted, firstRow, firstRow + added - 1);
    m_visible += added;
    notify(&DbDataSet::rowsInserted, firstRow, firstRow + added - 1);
}

void DbDataSet::fetchMore(int count) {
    // With a wait display and the reader running unpaused, rows are awaited from the reader rather
    // than fetched here; a negative count waits for all of them.
    if (m_rowsWait && m_stream->ownsCursor() && !m_stream->isPaused()) {
        // The reader reads on; the window answers while it waits.
        holdRows(count < 0 ? std::numeric_limits<int>::max() : m_rows->size() + count);
        return;
    }
    // Rows go into the store first and are announced in one step; a pending new row stays where it is.
    // Rows fetched before an error are announced too: the dataset stays open with them.
    try {
        fetchIntoStore(count);
    } catch (...) {
        announceFetchedRows();
        endStreamIfDone();
        throw;
    }
    announceNewRows();
    endStreamIfDone();
}

// When rows arrive into a list that had no current row, the first row becomes current and eof
// clears.
void DbDataSet::announceNewRows() {
    const int before = m_visible;
    announceFetchedRows();
    if (m_visible == before)
        return;
    if (m_current < 0) {
        m_eof = false;
        setCurrent(0);
    }
}

// The fetch callback captures the statement and store pointers, so both must outlive the reader;
// close() stops the reader before resetting them. At the end the callback closes the cursor and
// returns nullptr.
void DbDataSet::startReader() {
    fb::Statement* st = m_selectQuery->prepared();
    RowStore* store = m_rows.get();
    m_stream->start(
        m_connection->attachment(), *store,
        [st, store]() -> const char* {
            if (!st->fetch()) {
                st->closeCursor();
                return nullptr;
            }
            return store->pack(st->row());
        },
        m_streamSlice);
    m_streaming = true;
    emit streamingChanged(true);
}

// Streaming ends only when the reader has released the cursor and every stored row has been
// announced.
void DbDataSet::endStreamIfDone() {
    if (!m_streaming || m_stream->ownsCursor() || (m_rows && m_rows->size() > m_visible))
        return;
    m_streaming = false;
    emit streamingChanged(false);
}

// The queued call makes takeStreamedRows run later from this object's event loop, not inside the
// caller.
void DbDataSet::postAnnouncement() {
    // The end taken by a pause is announced too, with or without rows left to show: until then the
    // stream counts as running.
    if ((m_rows && m_rows->size() > m_visible) || (m_streaming && !m_stream->ownsCursor()))
        QMetaObject::invokeMethod(
            this, [this] { takeStreamedRows(); }, Qt::QueuedConnection);
}

// Does not return: if callDatabase lets the error through without throwing, it is rethrown here as
// it is.
void DbDataSet::rethrowStreamError(const std::exception_ptr& error) const {
    callDatabase(m_selectQuery, [&] { std::rethrow_exception(error); });
    std::rethrow_exception(error);
}

// Rows queued for a stream already closed are ignored. An error from the reader is raised only
// after the rows taken with it have been announced.
void DbDataSet::takeStreamedRows() {
    if (!isActive())
        return; // rows of a stream already closed
    std::exception_ptr error;
    if (m_stream->ownsCursor())
        error = m_stream->take();
    announceNewRows();
    endStreamIfDone();
    if (error)
        rethrowStreamError(error);
}

// Makes at least the given number of rows available. It waits on the reader when the reader runs
// unpaused, and otherwise fetches here in batches of at least kFirstBatch, so asking for 10 with 3
// held fetches 64.
void DbDataSet::holdRows(int rows) {
    std::exception_ptr error;
    if (m_stream->ownsCursor() && !m_stream->isPaused()) {
        error = takeFromReader(rows);
    } else {
        // Nobody else reads (inside a pause of this thread the reader stands still): read here.
        while (m_rows->size() < rows && canFetchMore())
            fetchMore(std::max(rows - m_rows->size(), kFirstBatch));
    }
    announceNewRows();
    endStreamIfDone();
    if (error)
        rethrowStreamError(error);
}

std::exception_ptr DbDataSet::takeFromReader(int rows) {
    if (!m_rowsWait)
        return m_stream->takeUntil(rows, std::nullopt);
    // A short wait stays unseen; a longer one lets the window answer and can be given up.
    std::exception_ptr error = m_stream->takeUntil(rows, std::chrono::steady_clock::now() + kUnseenWait);
    if (error || !m_stream->ownsCursor() || m_rows->size() >= rows)
        return error;
    const std::unique_ptr<RowsWaiting> waiting = m_rowsWait();
    // m_opened grows with each open, so a close and reopen during the wait is told apart from the
    // same list.
    const int opened = m_opened;
    while (!error && m_stream->ownsCursor() && m_rows->size() < rows) {
        // The rows taken are announced by the take timer, ten times a second as always: announcing at every
        // wake would lay the grid out and repaint it as fast as the thread allows.
        const bool goOn = waiting->goOn(m_rows->size());
        if (!isActive() || m_opened != opened)
            throw WaitCancelled(); // the list the caller waited on is gone
        if (!goOn) {
            endStreamIfDone();
            throw WaitCancelled();
        }
        if (m_stream->ownsCursor())
            error = m_stream->take();
    }
    return error;
}

// Reads one row only when nothing is shown, so an open list whose first rows have not arrived yet
// does not count as empty.
bool DbDataSet::isEmpty() {
    // Asked while rows are being announced, it answers from the rows held.
    if (rowCount() == 0 && isActive() && m_announcing == 0)
        holdRows(1);
    return rowCount() == 0;
}

// A set eof is confirmed by looking for a row. After an open that found none yet, isEmpty may
// bring one in, and announceNewRows then clears m_eof.
bool DbDataSet::eof() {
    if (m_eof)
        isEmpty();
    return m_eof;
}

void DbDataSet::fetchAll() {
    if (!canFetchMore())
        return;
    // The announcement of a whole fetch is one step, so a bound view lays out once.
    fetchMore(-1);
}

// Posts a modified pending row, or cancels an untouched one. It returns the view row that a
// cancelled new row vacated, else -1, so callers can shift their target: with a new row at 2
// cancelled, a move to 5 goes to 4.
int DbDataSet::settle() {
    if (!isEditing())
        return -1;
    // Editors write their text into the pending row here, which may set modified.
    emit updateRecord();
    if (m_pending->modified) {
        postPending();
        return -1;
    }
    const int removed = m_pending->isNew ? m_pending->row : -1;
    cancel();
    return removed;
}

void DbDataSet::moveTo(int row) {
    requireActive();
    if (row == m_current)
        return;
    const int removed = settle();
    if (removed >= 0 && row > removed)
        --row;
    // Fetches batches until the target row exists or nothing is left to read.
    while (row >= rowCount() && canFetchMore())
        fetchMore(kFirstBatch);
    // A negative target, or one past the last row once everything has been read, leaves the
    // position where it is.
    if (row < 0 || row >= rowCount())
        return;
    m_bof = m_eof = false;
    setCurrent(row);
}

void DbDataSet::first() {
    requireActive();
    settle();
    // Waits for a first row when the list is streaming and none has arrived yet.
    holdRows(1);
    m_bof = true;
    m_eof = rowCount() == 0;
    setCurrent(rowCount() > 0 ? 0 : -1);
}

void DbDataSet::next() {
    requireActive();
    const int removed = settle();
    int target = m_current + 1;
    if (removed >= 0 && removed < target)
        --target;
    // Only stepping past the known rows reads more, and then only as many as the target needs.
    if (target >= rowCount())
        holdRows(target + 1);
    // At the end the position stays and only eof is set.
    if (target >= rowCount()) {
        m_eof = true;
        return;
    }
    m_bof = false;
    setCurrent(target);
}

void DbDataSet::prior() {
    requireActive();
    settle();
    // prior never reads rows; at the top only bof is set.
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    m_eof = false;
    setCurrent(m_current - 1);
}

void DbDataSet::last() {
    requireActive();
    settle();
    // Every row is read first, so the last row is the real last row of the result.
    fetchAll();
    m_eof = true;
    m_bof = rowCount() == 0;
    setCurrent(rowCount() - 1);
}

void DbDataSet::edit() {
    requireActive();
    if (isEditing())
        return;
    // Editing an empty list starts an insert instead.
    if (isEmpty()) {
        insert();
        return;
    }
    auto p = std::make_unique<PendingRow>();
    p->row = m_current;
    // Both copies start equal; old is what the OLD_ parameters and the update guards compare
    // against.
    p->values = m_rows->values(storeIndex(m_current));
    p->old = p->values;
    m_pending = std::move(p);
    setState(State::Edit);
}

void DbDataSet::insert() {
    requireActive();
    const int removed = settle();
    // The new row takes the current row's place and pushes it down; with no current row it goes
    // first.
    int pos = m_current < 0 ? 0 : m_current;
    if (removed >= 0 && removed < pos)
        --pos;
    startNewRow(std::min(pos, rowCount()));
}

void DbDataSet::append() {
    requireActive();
    settle();
    // Every row is read first, so the appended row follows the whole result.
    fetchAll();
    startNewRow(rowCount());
}

void DbDataSet::startNewRow(int position) {
    std::int32_t key = 0;
    const bool hasGenerator = !m_generator.isEmpty();
    // gen_id advances the generator as soon as the key is taken, before anything is posted. The
    // pause keeps the reader still during the call.
    if (hasGenerator) {
        const StreamHandOver::Pause pause(*m_stream);
        DbTransaction& tr = activeTransaction();
        const std::string sql = QStringLiteral("select gen_id(%1, %2) from RDB$DATABASE")
                                    .arg(m_generator)
                                    .arg(m_generatorStep)
                                    .toStdString();
        key = callDatabase(this, [&] {
            return static_cast<std::int32_t>(fb::queryInt(m_connection->attachment(), tr.handle(), sql));
        });
    }
    auto p = std::make_unique<PendingRow>();
    p->row = position;
    p->isNew = true;
    p->values.resize(m_fields.size());
    // The key field gets the generated key, and integer fields with a default expression get its
    // integer value, such as "0" for the group flags. Every other field stays NULL.
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        const DbField& field = *m_fields[f];
        if (hasGenerator && field.fieldName().compare(m_keyField, Qt::CaseInsensitive) == 0)
            p->values[f] = key;
        else if (field.type() == FieldType::Integer && !field.definition().defaultExpression.isEmpty())
            p->values[f] = static_cast<std::int32_t>(field.definition().defaultExpression.toInt());
    }
    p->old = p->values;

    {
        // The pending row is set between the two notifications, so rowCount grows by one exactly
        // as listeners expect.
        Announcing announcing(m_announcing);
        notify(&DbDataSet::rowsAboutToBeInserted, position, position);
        m_pending = std::move(p);
        notify(&DbDataSet::rowsInserted, position, position);
    }
    m_bof = m_eof = false;
    m_current = -2; // force the announcement: the row under the cursor is a different one now
    setState(State::Insert);
    setCurrent(position);
}

// commitRetaining keeps the transaction, and with it the select's cursor, open, so browsing and
// streaming go on after each write.
void DbDataSet::commitIfAuto() {
    if (m_autoCommit)
        m_transaction->commitRetaining();
}

void DbDataSet::post() {
    requireQuiet();
    requireEditing();
    emit updateRecord();
    postPending();
}

void DbDataSet::postPending() {
    // A new row written while rows still stream in could be read again by the cursor: the rest of the
    // result is read first, so the list is what it would have been had it been read at once. An update or
    // a delete keeps a record where it is, behind the cursor.
    if (m_pending->isNew && isStreaming())
        fetchAll();
    // The reader stands still during the write and the commit, which use the same attachment.
    const StreamHandOver::Pause pause(*m_stream);
    PendingRow& p = *m_pending;
    activeTransaction();

    PostedValues post{p, p.values};
    if (p.isNew)
        storeNewRow(post);
    else
        storeEdit(post);
    commitIfAuto();
    const std::vector<CellValue>& stored = post.stored;
    const bool newBlob = post.newBlob;

    const int row = p.row;
    // A posted new row moves from pending into the store at the same view row. m_visible grows by
    // one while the pending row goes away, so the row count shown stays the same.
    if (p.isNew)
        m_rows->insert(storeIndex(row), stored), ++m_visible;
    else
        m_rows->replace(storeIndex(row), stored);
    m_pending.reset();
    setState(State::Browse);
    // The post is committed whatever the re-read finds; the row shows what was stored. While the controls
    // sleep the row keeps what was posted (its other columns as read), and whoever woke them re-queries; a
    // new blob gets its stored id only by re-reading.
    std::exception_ptr rereadError;
    if (m_refreshAfterPost && (m_disableCount == 0 || newBlob)) {
        try {
            rereadRow(row);
        } catch (...) {
            rereadError = std::current_exception();
        }
    }
    // Views hear of the row before any re-read error is thrown, so they show the posted values
    // even then.
    notify(&DbDataSet::rowChanged, row);
    if (rereadError)
        std::rethrow_exception(rereadError);
}

namespace {

// Whether an edit changed a value: a text by what it shows (trailing characters below 33 count for
// nothing), a blob when new content was set or it was made NULL.
bool valueChanged(const CellValue& now, const CellValue& old) {
    // A blob counts as changed when new content was set, when either side has no id, or when the
    // two ids differ byte for byte.
    if (const auto* blob = std::get_if<BlobValue>(&now)) {
        const auto* was = std::get_if<BlobValue>(&old);
        return blob->content || !was || !was->id || !blob->id ||
               std::memcmp(blob->id->bytes, was->id->bytes, sizeof blob->id->bytes) != 0;
    }
    const auto* text = std::get_if<std::string>(&now);
    const auto* wasText = std::get_if<std::string>(&old);
    // Trailing padding is ignored, so "ABC\t" equals "ABC".
    if (text && wasText)
        return trimTrailingControls(*text) != trimTrailingControls(*wasText);
    // A value set to NULL or from NULL changes kind and counts as changed; two integers compare by
    // value.
    if (now.index() != old.index())
        return true;
    const auto* number = std::get_if<std::int32_t>(&now);
    return number && *number != std::get<std::int32_t>(old);
}

} // namespace

// Each blob with new content is written before the statement runs and is replaced by its new id in
// stored only. If the post fails, the pending row keeps the content.
void DbDataSet::writeNewBlobs(PostedValues& post) {
    DbTransaction& tr = activeTransaction();
    for (auto& v : post.stored) {
        if (auto* blob = std::get_if<BlobValue>(&v); blob && blob->content) {
            *blob = BlobValue{fb::writeBlob(m_connection->attachment(), tr.handle(), *blob->content),
                              std::nullopt};
            post.newBlob = true;
        }
    }
}

void DbDataSet::storeNewRow(PostedValues& post) {
    DbTransaction& tr = activeTransaction();
    fb::Statement& st = m_insertQuery->statement(m_connection->attachment(), tr.handle());
    // The blobs are written inside the same wrapped call, so a failure there is reported as the
    // insert's.
    callDatabase(m_insertQuery, [&] {
        writeNewBlobs(post);
        bindParams(*this, st, m_insertQuery->paramNames(), post.stored, post.pending.old);
        st.execute(tr.handle());
    });
}

// Writes only what this edit changed, and only where nobody changed it since the row was read:
// several workplaces share one directory, and writing back a column as read would undo another's
// committed change. A text of another shape than UpdateSql reads is sent as it is.
void DbDataSet::storeEdit(PostedValues& post) {
    PendingRow& p = post.pending;
    std::vector<bool> changed(m_fields.size());
    for (std::size_t f = 0; f < m_fields.size(); ++f)
        changed[f] = valueChanged(p.values[f], p.old[f]);
    if (std::none_of(changed.begin(), changed.end(), [](bool c) { return c; }))
        return; // the post commits and re-reads all the same

    DbTransaction& tr = activeTransaction();
    fb::Attachment& att = m_connection->attachment();
    // run binds :NAME from the stored values and :OLD_NAME from the values as read, and returns
    // the number of rows affected.
    const auto run = [&](DbQuery& query) {
        fb::Statement& st = query.statement(att, tr.handle());
        return callDatabase(&query, [&] {
            writeNewBlobs(post);
            bindParams(*this, st, query.paramNames(), post.stored, p.old);
            return st.execute(tr.handle());
        });
    };
    const auto gone = [&] {
        return DbError(namePath(m_updateQuery) + QStringLiteral(":\n") +
                       rowGoneText(QStringLiteral("Update")));
    };
    // Without a parsed UpdateSql the whole statement runs, and no affected row means the row is
    // gone.
    if (!m_updateSql) {
        if (run(*m_updateQuery) == 0)
            throw gone();
        return;
    }
    // A parameter counts as changed when it names a field this edit changed. As used below,
    // edit.update is the statement to run, edit.guarded lists the guarded columns, and edit.check
    // returns one value per guarded column, nonzero for each one changed by others.
    const UpdateSql::Edit edit = m_updateSql->forChanged([&](const QString& param) {
        const DbField* field = findField(param);
        return field && changed[static_cast<std::size_t>(field->index())];
    });
    if (edit.update.isEmpty())
        return; // what changed is nothing this dataset writes
    // A row left unchanged is gone, or a guard failed. Should the guards hold again when looked at (a
    // change undone in between), the update is tried again.
    for (int attempt = 0;; ++attempt) {
        if (run(m_updateQuery->variant(edit.update)) > 0)
            return;
        if (edit.guarded.isEmpty())
            throw gone();
        DbQuery& check = m_updateQuery->variant(edit.check);
        fb::Statement& st = check.statement(att, tr.handle());
        const std::optional<QStringList> changedByOthers = callDatabase(&check, [&] {
            bindParams(*this, st, check.paramNames(), post.stored, p.old);
            st.openCursor(tr.handle());
            std::optional<QStringList> columns;
            if (st.fetch()) {
                columns.emplace();
                for (int i = 0; i < edit.guarded.size(); ++i) {
                    if (st.getInt(static_cast<unsigned>(i)) != 0)
                        *columns << edit.guarded[i];
                }
            }
            st.closeCursor();
            return columns;
        });
        // No row from the check means the row is gone or no longer visible.
        if (!changedByOthers)
            throw gone();
        if (!changedByOthers->isEmpty() || attempt == 2) {
            // refused lets refresh() drop this edit rather than post it again.
            p.refused = true;
            throw DbError(namePath(m_updateQuery) + QStringLiteral(":\n") +
                          changedByOthersText(changedByOthers->isEmpty() ? edit.guarded : *changedByOthers));
        }
    }
}

QString DbDataSet::changedByOthersText(const QStringList& columns) {
    // Only what both programs offer: the district window has no navigator and so no refresh button.
    return QStringLiteral("Запись изменена другим пользователем: %1.\n"
                          "Ваши значения не записаны и остаются в строке. Esc отменит правку; новый поиск "
                          "покажет запись такой, какой она сохранена сейчас.")
        .arg(columns.join(QStringLiteral(", ")));
}

QString DbDataSet::rowGoneText(const QString& action) {
    return QStringLiteral("%1 failed: the record was deleted by another user or is no longer visible.")
        .arg(action);
}

void DbDataSet::cancel() {
    requireQuiet();
    if (!isEditing())
        return;
    const int row = m_pending->row;
    // Cancelling a new row removes it from the view; cancelling an edit only shows the stored
    // values again.
    if (m_pending->isNew) {
        {
            // Whoever hears that the row is gone finds the dataset browsing.
            Announcing announcing(m_announcing);
            notify(&DbDataSet::rowsAboutToBeRemoved, row, row);
            m_pending.reset();
            m_state = State::Browse;
            notify(&DbDataSet::rowsRemoved, row, row);
        }
        notify(&DbDataSet::stateChanged, m_state);
        m_eof = rowCount() == 0;
        m_current = -2; // force the announcement: the row under the cursor is a different one now
        // Cancelling a new row at 5 in a list of 6 makes row 4 current; a list left empty gets -1.
        setCurrent(std::min(row, rowCount() - 1));
        return;
    }
    m_pending.reset();
    setState(State::Browse);
    notify(&DbDataSet::rowChanged, row);
}

void DbDataSet::remove() {
    requireActive();
    // In insert mode, deleting only discards the new row.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An edit in progress is dropped, not posted, before the delete.
    cancel();
    if (m_current < 0)
        return;
    const StreamHandOver::Pause pause(*m_stream);
    const int row = m_current;
    DbTransaction& tr = activeTransaction();
    fb::Statement& st = m_deleteQuery->statement(m_connection->attachment(), tr.handle());
    // The stored values bind both the current and the OLD_ names, so :OLD_PID is the stored key.
    const std::vector<CellValue> values = m_rows->values(storeIndex(row));
    const std::uint64_t deleted = callDatabase(m_deleteQuery, [&] {
        bindParams(*this, st, m_deleteQuery->paramNames(), values, values);
        return st.execute(tr.handle());
    });
    // When nothing was deleted, nothing is committed and the row stays in the list.
    if (deleted == 0)
        throw DbError(namePath(m_deleteQuery) + QStringLiteral(":\n") +
                      rowGoneText(QStringLiteral("Delete")));
    commitIfAuto();

    {
        Announcing announcing(m_announcing);
        notify(&DbDataSet::rowsAboutToBeRemoved, row, row);
        m_rows->erase(storeIndex(row));
        --m_visible;
        notify(&DbDataSet::rowsRemoved, row, row);
    }
    // Forces currentRowChanged, since a different row now sits under the cursor even when the
    // index is the same.
    m_current = -2;
    setCurrent(std::min(row, rowCount() - 1));
    m_eof = rowCount() == 0;
}

void DbDataSet::refresh() {
    requireActive();
    // After a post refused because another connection changed the row, refreshing shows what it
    // stored: the edit is dropped, not posted again.
    if (isEditing() && m_pending->refused)
        cancel();
    else
        settle();
    if (m_current >= 0) {
        rereadRow(m_current);
        notify(&DbDataSet::rowChanged, m_current);
    }
}

// The refresh query binds the row's stored values. The first row it returns replaces them in the
// store, matched through that statement's own columns.
void DbDataSet::rereadRow(int row) {
    const StreamHandOver::Pause pause(*m_stream);
    DbTransaction& tr = activeTransaction();
    fb::Statement& st = m_refreshQuery->statement(m_connection->attachment(), tr.handle());
    const int index = storeIndex(row);
    const std::vector<CellValue> values = m_rows->values(index);
    const bool found = callDatabase(m_refreshQuery, [&] {
        bindParams(*this, st, m_refreshQuery->paramNames(), values, values);
        st.openCursor(tr.handle());
        const bool fetched = st.fetch();
        if (fetched)
            m_rows->replaceFrom(index, st, columnsOfFields(st));
        st.closeCursor();
        return fetched;
    });
    // The row keeps the values it had.
    if (!found)
        throw DbError(namePath(m_refreshQuery) + QStringLiteral(":\n") +
                      rowGoneText(QStringLiteral("Refresh")));
}

std::string DbDataSet::readBlob(const fb::BlobId& id) {
    // Reads under a pause so the reader does not use the attachment at the same time.
    const StreamHandOver::Pause pause(*m_stream);
    DbTransaction& tr = activeTransaction();
    return callDatabase(this, [&] { return fb::readBlob(m_connection->attachment(), tr.handle(), id); });
}

DbField* DbDataSet::findField(const QString& name) const {
    for (const auto& f : m_fields) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

DbField& DbDataSet::fieldByName(const QString& name) const {
    if (DbField* f = findField(name))
        return *f;
    throw DbError(objectName() + QStringLiteral(": Field '%1' not found").arg(name));
}

// Numbers are 1-based column positions in the select, not the field order; zero or less finds
// nothing.
DbField* DbDataSet::fieldByNumber(int number) const {
    if (number <= 0)
        return nullptr;
    for (const auto& f : m_fields) {
        if (columnNo(*f) == number)
            return f.get();
    }
    return nullptr;
}

int DbDataSet::columnNo(const DbField& field) const {
    const auto f = static_cast<std::size_t>(field.index());
    // A field with no column mapping, as on a closed dataset, has column 0.
    return f < m_columnOfField.size() ? m_columnOfField[f] + 1 : 0;
}

CellValue DbDataSet::cellAt(int row, const DbField& field) const {
    if (row < 0 || row >= rowCount())
        return {};
    // While a row is being edited, its pending values are shown in place of the store's.
    if (m_pending && m_pending->row == row)
        return m_pending->values[static_cast<std::size_t>(field.index())];
    return m_rows->value(storeIndex(row), field.index());
}

QVariant DbDataSet::value(int row, const DbField& field) const {
    const CellValue v = cellAt(row, field);
    if (auto* n = std::get_if<std::int32_t>(&v))
        return *n;
    if (auto* s = std::get_if<std::string>(&v)) {
        const auto f = static_cast<std::size_t>(field.index());
        // A field marked too small fails only when the cell actually holds text.
        if (m_fieldTooSmall.size() > f && m_fieldTooSmall[f])
            throw DbError(
                QStringLiteral("Field Size too small. Field %1.%2").arg(objectName(), field.fieldName()));
        // Text is shown without its trailing padding.
        return Cp1251::decode(trimTrailingControls(*s));
    }
    // A blob reads as true when it has an id or new content and as NULL otherwise; displayText
    // shows it as "(BLOB)".
    if (auto* b = std::get_if<BlobValue>(&v); b && (b->id || b->content))
        return true;
    return {};
}

bool DbDataSet::canRead(int row, const DbField& field) const {
    const auto f = static_cast<std::size_t>(field.index());
    if (f >= m_fieldTooSmall.size() || !m_fieldTooSmall[f])
        return true;
    // A too-small text field can be read only where the cell holds no text, for example where it
    // is NULL.
    return !std::holds_alternative<std::string>(cellAt(row, field));
}

QString DbDataSet::displayText(int row, const DbField& field) const {
    const QVariant v = value(row, field);
    if (field.type() == FieldType::Blob)
        return v.isNull() ? QString() : QStringLiteral("(BLOB)");
    return v.isNull() ? QString() : v.toString();
}

void DbDataSet::setPendingValue(int fieldIndex,
                                std::variant<std::monostate, std::int32_t, std::string> value) {
    requireEditing();
    CellValue& cell = m_pending->values[static_cast<std::size_t>(fieldIndex)];
    // Only NULL, integers and text can be set here; blobs go through setPendingBlob.
    std::visit([&](auto&& v) { cell = std::move(v); }, std::move(value));
    m_pending->modified = true;
    notify(&DbDataSet::rowChanged, m_pending->row);
}

void DbDataSet::setPendingBlob(int fieldIndex, std::string content) {
    requireEditing();
    CellValue& cell = m_pending->values[static_cast<std::size_t>(fieldIndex)];
    // Empty content makes the blob NULL.
    if (content.empty())
        cell = std::monostate{};
    else
        cell = BlobValue{std::nullopt, std::move(content)};
    m_pending->modified = true;
    notify(&DbDataSet::rowChanged, m_pending->row);
}

void DbDataSet::disableControls() {
    // Calls nest. Only the first tells views to expect a reset, and only the matching last
    // enableControls sends reset, state and current row.
    if (m_disableCount++ == 0)
        emit aboutToReset();
}

void DbDataSet::enableControls() {
    // An enable without a matching disable is ignored.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        emit reset();
        emit stateChanged(m_state);
        emit currentRowChanged(m_current);
    }
}

int DbDataSet::serverRecordCount() {
    // With no active transaction, 0 is returned rather than an error.
    if (!m_transaction || !m_transaction->isActive())
        return 0;
    // The count statement is built from the select text, and a text without FROM fails.
    const std::optional<QString> countSql = SqlText::countStatement(m_selectQuery->sql());
    if (!countSql)
        throw DbError(namePath(m_selectQuery) + QStringLiteral(":\nNo FROM clause to count"));
    const StreamHandOver::Pause pause(*m_stream);
    // Counting a large list scans it (a third of a second at a million rows): the window answers meanwhile.
    return callDatabase(m_selectQuery, [&] {
        fb::Attachment& attachment = m_connection->attachment();
        fb::Transaction& transaction = m_transaction->handle();
        const std::string sql = Cp1251::encode(*countSql);
        std::int64_t count = 0;
        callAside(
            attachment, [&] { count = fb::queryInt(attachment, transaction, sql); }, m_rowsWait,
            QStringLiteral("Записи списка подсчитываются в базе данных. Отмена прервёт подсчёт и действие."),
            rowCount());
        // The 64-bit count is narrowed to int.
        return static_cast<int>(count);
    });
}
