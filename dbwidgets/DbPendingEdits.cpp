/*
 * Emits flushRequested on every DbPendingEdits that is a direct child of the data source; a null
 * source does nothing.
 */
#include "dbwidgets/DbPendingEdits.h"

#include "dataset/DbDataSource.h"

DbPendingEdits::DbPendingEdits(DbDataSource* source)
    : QObject(source) {}

void DbPendingEdits::flush(const DbDataSource* source) {
    if (!source)
        return;
    for (DbPendingEdits* link : source->findChildren<DbPendingEdits*>(Qt::FindDirectChildrenOnly))
        emit link->flushRequested();
}
