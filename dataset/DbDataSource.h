#pragma once

#include "dataset/DbDataSet.h"

#include <QObject>
#include <QPointer>

// Links data-aware controls to a dataset. Relays every change of the current row, of its values
// and of the dataset's state as signals. Unbound (no dataset) until setDataSet.
// While the dataset's controls are disabled the dataset sends aboutToReset once and then nothing
// until they are enabled again, when it sends reset: a bound model stays consistent throughout.
class DbDataSource : public QObject {
    Q_OBJECT
public:
    DbDataSource(QObject* owner, const QString& name);

    void setDataSet(DbDataSet* dataSet);
    DbDataSet* dataSet() const { return m_dataSet; }

signals:
    void dataSetChanged(); // bound to another dataset (or unbound)
    void stateChanged(DbDataSet::State state);
    void aboutToReset();
    void reset();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void updateRecord();
    void streamingChanged(bool streaming);

private:
    QPointer<DbDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_links;
};
