#pragma once

#include "dataset/CellValue.h"
#include "dataset/DbField.h"
#include "dataset/RowsWaiting.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace fb {
class Statement;
struct BlobId;
} // namespace fb
class DbConnection;
class DbTransaction;
class DbQuery;
class RowStore;
class StreamHandOver;
class UpdateSql;
struct PostedValues;

// A dataset over one SELECT with the modify statements of one table. Rows are fetched on demand
// and kept in memory; edits go through the insert/update/delete statements, whose ":NAME"
// parameters take the row's current values and ":OLD_NAME" the values as read.
class DbDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    DbDataSet(QObject* owner, const QString& name);
    ~DbDataSet() override;

    // Settings
    void setConnection(DbConnection* connection);
    void setTransaction(DbTransaction* transaction);
    DbTransaction* transaction() const { return m_transaction; }
    // Setting a SELECT text checks it: a parameter or macro mark outside the literals with a
    // literal left open fails with "SQL Parse Error in :<path> \r\n\r\nEOF in string detected".
    void setSelectSql(const QString& sql);
    void clearSelectSql();
    QString selectSql() const;
    void setInsertSql(const QString& sql);
    void setUpdateSql(const QString& sql);
    void setDeleteSql(const QString& sql);
    void setRefreshSql(const QString& sql);
    void setUpdateTable(const QString& table) { m_updateTable = table; }
    void setKeyField(const QString& field) { m_keyField = field; }
    // Taken when a new row starts: "select gen_id(<name>, <step>) from RDB$DATABASE".
    void setGenerator(const QString& name, int step);
    void setAutoCommit(bool on) { m_autoCommit = on; }
    void setRefreshAfterPost(bool on) { m_refreshAfterPost = on; }
    DbField* addField(const FieldDef& def);

    // State
    State state() const { return m_state; }
    bool isActive() const { return m_state != State::Inactive; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // A value of the pending row was changed since edit or insert began.
    bool isModified() const;

    void open();
    // Opens and reads every row on a reading thread; returns with the first rows, or with those that
    // came within a few milliseconds when the statement finds its rows slowly. The rest arrive on the
    // dataset's thread a few times a second and are announced like a fetchMore. Anything that needs
    // unread rows still gets them at once (fetchAll, last, moveTo, first, next, eof, isEmpty); close
    // stops it, cutting a long fetch short. An error ends it and leaves the handler of the event that
    // brought the rows, so the application's notify shows it once.
    void openStreaming();
    void close();
    void fetchAll();
    bool canFetchMore() const;
    void fetchMore(int count); // count < 0: every row left
    bool isStreaming() const { return m_streaming; }
    using RowsWaiting = ::RowsWaiting;
    // Starts a RowsWaiting for a wait that takes longer than a few tens of milliseconds (first, next,
    // eof, isEmpty, edit, last, fetchAll, fetchMore, moveTo while rows stream in, and a post, delete or
    // refresh waiting for the reader's current fetch); with one set, the former wait for the reader
    // instead of reading on this thread. A wait given up (goOn false), or whose list was closed or
    // re-opened meanwhile, ends the operation with WaitCancelled. A fetch that does not end within 20 s
    // (a server that stopped answering) ends it with a DbError.
    void setRowsWait(std::function<std::unique_ptr<RowsWaiting>()> start) { m_rowsWait = std::move(start); }
    // Rows per hand-over, each taken before more are read (tests); 0 (the default): by time.
    void setStreamSlice(int rows) { m_streamSlice = rows; }

    // Rows held, including a new row being inserted; rows still to arrive are not counted.
    int rowCount() const;
    // No row, neither held nor still to come from the statement: while none is held and rows stream
    // in, waits for the reader's first row or its end.
    bool isEmpty();
    // -1 when there are no rows.
    int currentRow() const { return m_current; }
    // Moves settle a pending row first: posted when changed, dropped when not.
    void moveTo(int row);
    void first();
    void next();
    void prior();
    void last();
    // Past the last row, or no row at all; an empty list still streaming waits as isEmpty does.
    bool eof();
    bool bof() const { return m_bof; }

    void edit();   // with no rows it starts a new row instead
    void insert(); // new row at the current row
    void append(); // new row after the last row
    // An edit writes only the columns it changed, each where it still holds what was read (or already
    // what is written); where another connection changed one since, the post is refused naming it and
    // the row stays in edit. The update text must read "UPDATE <table> SET <column> = :<column>, ...
    // WHERE <condition>" for that; another text is sent as it is. An edit that changed nothing sends no
    // update, and commits and re-reads as any post.
    void post();
    void cancel();
    void remove();
    // Settles a pending row, then re-reads the current row alone. An edit whose post was refused because
    // of another connection's change is dropped instead: the refresh shows what was stored.
    void refresh();

    // Fields
    const std::vector<std::unique_ptr<DbField>>& fields() const { return m_fields; }
    DbField* findField(const QString& name) const;
    // Throws DbError "<name>: Field '<field>' not found".
    DbField& fieldByName(const QString& name) const;
    // The field whose column stands at this 1-based position of the current result, or nullptr.
    DbField* fieldByNumber(int number) const;

    // A cell as held: the pending row's value on its row, else the stored one; none outside the rows.
    CellValue cellAt(int row, const DbField& field) const;
    // 1-based position of the field's column in the current result; 0 while not open.
    int columnNo(const DbField& field) const;
    // A stored blob's content, read in the dataset's transaction.
    std::string readBlob(const fb::BlobId& id);
    // A value of the pending row, as the fields write it; throws unless editing. Empty content: NULL.
    void setPendingValue(int fieldIndex, std::variant<std::monostate, std::int32_t, std::string> value);
    void setPendingBlob(int fieldIndex, std::string content);

    // Any row's value, for the grid: text (trailing blanks dropped), integer, or null QVariant.
    QVariant value(int row, const DbField& field) const;
    QString displayText(int row, const DbField& field) const;
    // False where reading fails: a non-NULL text of a column declared longer than its field.
    bool canRead(int row, const DbField& field) const;

    // Disabling sends aboutToReset once and silences every signal; enabling sends reset. While disabled,
    // a post does not re-read its row (refresh after post): nobody shows it.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Rows the current SELECT yields, counted by the database ("Select Count(*) " + FROM ...,
    // ORDER BY dropped) in the dataset's transaction; 0 while the transaction is not active. With a
    // RowsWaiting set, a count that takes longer than a few tens of milliseconds runs beside this thread
    // and can be given up (WaitCancelled).
    int serverRecordCount();

signals:
    void stateChanged(DbDataSet::State state);
    void aboutToReset();
    void reset(); // opened, closed, or the whole content changed
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row); // values of one row changed
    void currentRowChanged(int row);
    // Before a post, and before a move decides whether the pending row changed: bound controls
    // write what they hold (an open cell editor) into the fields now. Sent even while the
    // controls are disabled.
    void updateRecord();
    void streamingChanged(bool streaming); // rows are arriving between events

private:
    friend class DbDataSource;

    template <typename... Args, typename... Values>
    void notify(void (DbDataSet::*signal)(Args...), Values... values) {
        if (m_disableCount == 0)
            (this->*signal)(values...);
    }
    int settle(); // index of a dropped new row, or -1
    void postPending();
    void storeNewRow(PostedValues& post);
    void storeEdit(PostedValues& post);
    void writeNewBlobs(PostedValues& post); // new content becomes blob ids
    static QString changedByOthersText(const QStringList& columns);
    int fetchIntoStore(int count); // rows added, not yet announced; count < 0: no limit
    void holdRows(int rows);       // until rows rows are held or the statement has no more
    std::exception_ptr takeFromReader(int rows);
    void openWith(bool streaming);
    std::exception_ptr readFirstRowsStreaming();
    void startReader();
    [[noreturn]] void rethrowStreamError(const std::exception_ptr& error) const; // with the name path
    void announceFetchedRows();
    void announceNewRows(); // fetched rows, and the first of them becomes current when none was
    void takeStreamedRows();
    void postAnnouncement(); // of rows taken from the reader but not announced yet
    void endStreamIfDone();
    void closeCursorQuietly();
    int storeIndex(int row) const;
    DbTransaction& activeTransaction();
    std::vector<int> columnsOfFields(const fb::Statement& st) const;
    void startNewRow(int position);
    void setState(State s);
    void setCurrent(int row);
    void requireEditing() const;
    void requireActive() const;
    // A bound control that answers an announcement of inserted or removed rows by moving or
    // changing the dataset would change the rows again before the first change is fully told.
    void requireQuiet() const;
    void bindFields();
    void rereadRow(int row);
    static QString rowGoneText(const QString& action);
    void commitIfAuto();

    DbConnection* m_connection = nullptr;
    DbTransaction* m_transaction = nullptr;
    DbQuery* m_selectQuery;
    DbQuery* m_insertQuery;
    DbQuery* m_updateQuery;
    DbQuery* m_deleteQuery;
    DbQuery* m_refreshQuery;
    std::unique_ptr<UpdateSql> m_updateSql; // null: the update text is sent as it is
    QString m_updateTable;
    QString m_keyField;
    QString m_generator;
    int m_generatorStep = 1;
    bool m_autoCommit = false;
    bool m_refreshAfterPost = false;
    std::vector<std::unique_ptr<DbField>> m_fields;

    State m_state = State::Inactive;
    std::unique_ptr<RowStore> m_rows;
    std::unique_ptr<PendingRow> m_pending;
    std::vector<int> m_columnOfField; // per field its column, -1: none; empty while not open
    std::vector<bool> m_fieldTooSmall;
    int m_visible = 0; // fetched rows announced to the controls
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    int m_disableCount = 0;
    int m_announcing = 0;                     // depth of row insertions and removals being announced
    std::unique_ptr<StreamHandOver> m_stream; // destroyed before the rows it fills
    bool m_streaming = false;                 // until the reader has ended and its rows are announced
    int m_streamSlice = 0;
    std::function<std::unique_ptr<RowsWaiting>()> m_rowsWait;
    int m_opened = 0; // opens so far: a wait that lets events run sees its list replaced
};
