#pragma once

#include <QObject>

#include <functional>

class DbConnection;
class DbDataSet;
class DbTransaction;

// Which program the data module serves: the district program has no photo column.
enum class DirectoryVariant { Personal, District };

// The data module: the connection, the one transaction and the directory dataset over TSPR.
// Creating it connects, starts the transaction and opens the initial query; destroying it rolls
// back (every post and delete was committed already), closes the dataset and detaches.
class TDataModule2 : public QObject {
    Q_OBJECT
public:
    // whenNamed runs once the components exist and before anything connects: the windows bind
    // their data sources there.
    explicit TDataModule2(DirectoryVariant variant, const std::function<void(TDataModule2&)>& whenNamed = {},
                          QObject* parent = nullptr);
    ~TDataModule2() override;

    DbConnection* const pFIBDatabase1;
    DbDataSet* const pFIBDataSet1;
    DbTransaction* const pFIBTransaction1;

private:
    void configure(DirectoryVariant variant);
};

// The one instance for the life of the program.
extern TDataModule2* DataModule2;
