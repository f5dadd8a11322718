/*
 * Binds the source to one dataset at a time by forwarding each dataset signal to the source signal
 * of the same name, keeping the connections so that a rebind can cut them. A destroyed dataset
 * unbinds the source, and every change of binding, to none included, ends with dataSetChanged.
 */
#include "dataset/DbDataSource.h"

DbDataSource::DbDataSource(QObject* owner, const QString& name)
    : QObject(owner) {
    setObjectName(name);
}

void DbDataSource::setDataSet(DbDataSet* dataSet) {
    // Rebinding the same dataset does nothing and sends no dataSetChanged.
    if (m_dataSet == dataSet)
        return;
    // Only the connections made here are cut, so other receivers of the dataset keep theirs.
    for (const auto& link : m_links)
        disconnect(link);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &DbDataSet::stateChanged, this, &DbDataSource::stateChanged)
                << connect(dataSet, &DbDataSet::aboutToReset, this, &DbDataSource::aboutToReset)
                << connect(dataSet, &DbDataSet::reset, this, &DbDataSource::reset)
                << connect(dataSet, &DbDataSet::rowsAboutToBeInserted, this,
                           &DbDataSource::rowsAboutToBeInserted)
                << connect(dataSet, &DbDataSet::rowsInserted, this, &DbDataSource::rowsInserted)
                << connect(dataSet, &DbDataSet::rowsAboutToBeRemoved, this,
                           &DbDataSource::rowsAboutToBeRemoved)
                << connect(dataSet, &DbDataSet::rowsRemoved, this, &DbDataSource::rowsRemoved)
                << connect(dataSet, &DbDataSet::rowChanged, this, &DbDataSource::rowChanged)
                << connect(dataSet, &DbDataSet::currentRowChanged, this, &DbDataSource::currentRowChanged)
                << connect(dataSet, &DbDataSet::updateRecord, this, &DbDataSource::updateRecord)
                << connect(dataSet, &DbDataSet::streamingChanged, this, &DbDataSource::streamingChanged)
                << connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    emit dataSetChanged();
}
