#pragma once

#include <QObject>

class DbDataSource;

// Typing in a grid cell reaches the field only when the cell editor is committed. Before a
// navigator button acts on the dataset, the typing must be in the field, as it would be before any
// post. Controls with an open editor put one of these under the data source; the navigator asks
// all of them to write their editors back.
class DbPendingEdits : public QObject {
    Q_OBJECT
public:
    explicit DbPendingEdits(DbDataSource* source);

    static void flush(const DbDataSource* source);

signals:
    void flushRequested();
};
