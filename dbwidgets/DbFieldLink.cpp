/*
 * Turns the data source's signals into two callbacks: onDataChange whenever what the control shows
 * may have changed, and onUpdateData when the source asks for the record and the control has
 * marked a change. m_field is a cached lookup, redone when the dataset is replaced or reset, when
 * the source changes and when the field name changes. Each data change drops the control's mark.
 */
#include "dbwidgets/DbFieldLink.h"

#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"

DbFieldLink::DbFieldLink(QObject* parent)
    : QObject(parent) {}

void DbFieldLink::setDataSource(DbDataSource* source) {
    if (m_source == source)
        return;
    // Drops every connection to the old source, so it no longer drives this link.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        // After the dataset is replaced or reset, the old field may be gone, so it is looked up
        // again before the control is told.
        auto rebind = [this] {
            resolveField();
            dataChange();
        };
        connect(source, &DbDataSource::dataSetChanged, this, rebind);
        connect(source, &DbDataSource::reset, this, rebind);
        connect(source, &DbDataSource::currentRowChanged, this, &DbFieldLink::dataChange);
        // Changes to rows other than the current one do not concern the control.
        connect(source, &DbDataSource::rowChanged, this, [this](int row) {
            if (const DbDataSet* ds = dataSet(); ds && row == ds->currentRow())
                dataChange();
        });
        // Entering Edit or Insert refreshes the control; other state changes are ignored here.
        connect(source, &DbDataSource::stateChanged, this, [this](DbDataSet::State s) {
            if (s == DbDataSet::State::Edit || s == DbDataSet::State::Insert)
                dataChange();
        });
        connect(source, &DbDataSource::updateRecord, this, &DbFieldLink::updateRecord);
        // With its source gone, the link stops using the field it found through that source.
        connect(source, &QObject::destroyed, this, [this] {
            m_field = nullptr;
            dataChange();
        });
    }
    resolveField();
    dataChange();
}

void DbFieldLink::setFieldName(const QString& name) {
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    resolveField();
    dataChange();
}

DbDataSet* DbFieldLink::dataSet() const {
    return m_source ? m_source->dataSet() : nullptr;
}

bool DbFieldLink::isEditing() const {
    const DbDataSet* ds = dataSet();
    return ds && ds->isEditing();
}

bool DbFieldLink::canModify() const {
    return !m_readOnly && m_field && dataSet() && dataSet()->isActive();
}

bool DbFieldLink::edit() {
    if (canModify())
        dataSet()->edit();
    return isEditing();
}

void DbFieldLink::reset() {
    dataChange();
}

void DbFieldLink::updateRecord() {
    if (m_modified && onUpdateData) {
        // The mark is dropped before the callback, so an exception from it leaves no stale mark
        // behind.
        m_modified = false;
        onUpdateData();
    }
    m_modified = false;
}

void DbFieldLink::resolveField() {
    const DbDataSet* ds = dataSet();
    // A closed dataset or an empty field name gives no field.
    m_field = ds && ds->isActive() && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
}

void DbFieldLink::dataChange() {
    if (onDataChange)
        onDataChange();
    // Cleared after the callback, so a setModified made during onDataChange is dropped as well.
    m_modified = false;
}
