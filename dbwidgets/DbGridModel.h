#pragma once

#include "dataset/DbDataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

#include <vector>

class DbDataSet;
class DbField;
class DbGridColumn;

// The grid's table: one row per dataset row, one column per grid column. It mirrors the data
// source's notifications; values are read from the dataset when painted, never copied.
class DbGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DbGridModel(QObject* parent = nullptr);

    void setDataSource(DbDataSource* source);
    DbDataSource* dataSource() const { return m_source; }
    DbDataSet* dataSet() const;

    DbGridColumn* addColumn(const QString& fieldName, const QString& title, int width);
    const std::vector<DbGridColumn*>& columns() const { return m_columns; }
    DbGridColumn* column(int index) const;
    // The dataset's field behind a grid column, nullptr when the dataset has none of that name.
    DbField* field(int column) const;

    // Cells take typing only while this is on (editing option on, grid not read-only).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the text into the field; moves the dataset to the row and starts its edit first.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // What the view fetches by itself to fill its viewport: nothing while rows stream in, since they
    // arrive anyway and a fetch here could wait for a statement that finds its rows slowly.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Rows not read yet, and reading some at once: for what the user asked for (a move past the last row
    // read, the find dialog).
    bool hasUnreadRows() const;
    void fetchRows();

    // Rows are being inserted, removed or reset: views are adjusting to the dataset, and nothing
    // they do meanwhile is a user's move.
    bool isChangingRows() const { return m_resetting || m_inserting || m_removing; }

    // The cell text as the find dialog compares it: shown text, or the raw value.
    QString cellText(int row, int column, bool formatted) const;

private:
    void bind();
    void onAboutToReset();
    void onReset();
    void onRowsAboutToBeInserted(int first, int last);
    void onRowsInserted();
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsRemoved();
    void onRowChanged(int row);
    void resolveFields();
    void reportUnreadable(const QString& message) const;

    QPointer<DbDataSource> m_source;
    std::vector<DbGridColumn*> m_columns;
    std::vector<DbField*> m_fields;
    bool m_editable = true;
    bool m_resetting = false;
    bool m_inserting = false;
    bool m_removing = false;
    mutable QSet<QString> m_reported; // unreadable fields already reported
};
