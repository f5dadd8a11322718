#pragma once

#include "dataset/DbDataSet.h"
#include "dbwidgets/DbGridSearch.h"

#include <QPointer>
#include <QTableView>

class DbDataSource;
class DbGridColumn;
class DbGridDelegate;
class DbGridFindDialog;
class DbGridModel;

// The data grid: shows and edits the dataset of a data source in place, one fixed-height row per
// dataset row, and keeps the view's current row and the dataset's current row the same.
class DbGrid : public QTableView {
    Q_OBJECT
public:
    enum Option {
        Editing = 0x0001,
        Titles = 0x0002,
        Indicator = 0x0004,
        ColumnResize = 0x0008, // drag borders to resize and titles to move columns
        ColumnLines = 0x0010,
        RowLines = 0x0020,
        Tabs = 0x0040,
        ConfirmDelete = 0x0080,
        CancelOnExit = 0x0100,
        RowHighlight = 0x0200,
        HighlightFocus = 0x0400,
        ClearSelection = 0x0800,
        Fixed3D = 0x1000,
        DialogFind = 0x2000,
        EditActions = 0x4000, // clipboard and selection commands
    };
    Q_DECLARE_FLAGS(Options, Option)

    static const QString deleteQuestion;

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataSource(DbDataSource* source);
    DbDataSource* dataSource() const;
    DbGridModel* gridModel() const { return m_model; }

    DbGridColumn* addColumn(const QString& fieldName, const QString& title, int width);
    DbGridColumn* column(int index) const;
    int gridColumnCount() const;
    DbGridColumn* columnByFieldName(const QString& fieldName) const;

    void setOptions(Options options);
    Options options() const { return m_options; }
    void setOption(Option option, bool on = true);
    bool testOption(Option option) const { return m_options.testFlag(option); }

    // No editing, inserting, deleting or pasting while on.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Columns share the width in proportion to their design widths; no horizontal scroll bar.
    void setAutoFitColumns(bool on);
    bool autoFitColumns() const { return m_autoFit; }
    // Edit buttons in every row, or only in the current cell.
    void setAlwaysShowEditButtons(bool on);
    bool alwaysShowEditButtons() const { return m_alwaysShowButtons; }
    void setTitleFont(const QFont& font);

    // Data font height plus its external leading plus 4 px.
    int dataRowHeight() const;
    static QRect editButtonRect(const QRect& cell);

    // The dataset's current row and state, as the indicator shows them.
    int indicatorRow() const;
    DbDataSet::State indicatorState() const;
    bool hasCellSelection() const;

    void deleteCurrentRecord();
    void showFindDialog();
    DbGridFindDialog* findDialog() const { return m_findDialog; }
    // Moves to the next matching row; false (and a beep) when there is none.
    bool findNext(const DbGridSearch& search);

    void copySelection();
    void cutSelection();
    void paste();
    void clearSelectedCells();
    // Writes an open cell editor back to its field.
    void commitOpenEditor();

signals:
    void readOnlyChanged(bool readOnly);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void verticalScrollbarAction(int action) override;
    void verticalScrollbarValueChanged(int value) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    DbDataSet* dataSet() const;
    bool canModify() const;
    void applyOptions();
    void applyColumns();
    void fitColumns();
    void updateRowHeight();
    void updateRow(int row);
    void followDataSet(int row);
    void onFocusChanged(QWidget* old, QWidget* now);
    void onCellTyping();
    void closeOpenEditor(bool commit);
    void onColumnWidthChanged(DbGridColumn* column);
    QList<int> visibleColumns() const;
    bool handleShortcut(QKeyEvent* event);
    bool startRowByTyping(QKeyEvent* event);
    QModelIndex appendFromLastCell(const QModelIndex& current);
    void fetchOneBatch();
    QModelIndex buttonAt(const QPoint& pos) const;

    DbGridModel* m_model;
    DbGridDelegate* m_delegate;
    DbGridFindDialog* m_findDialog = nullptr;
    Options m_options;
    bool m_readOnly = false;
    bool m_autoFit = false;
    bool m_alwaysShowButtons = true;
    bool m_following = false;
    bool m_fitting = false;
    int m_scrollAction = 0; // the vertical scroll bar's last action
    QPersistentModelIndex m_pressedButton;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DbGrid::Options)
