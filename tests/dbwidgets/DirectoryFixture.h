#pragma once

#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dataset/DbTransaction.h"
#include "tests/support/TestDatabase.h"

#include <vector>

// A directory dataset over a fresh database, set up as the data module sets up its own: dialect 1,
// one read-committed transaction, modify statements keyed by PID, keys from GEN_PID, every post
// and delete committed at once. Opened, and fully fetched unless asked not to.
class DirectoryFixture {
public:
    enum class Fetch { All, OnDemand };
    explicit DirectoryFixture(const std::vector<testsupport::RawSubscriber>& rows, Fetch fetch = Fetch::All);
    ~DirectoryFixture();

    // Three subscribers, sorted by name: Андреев (2), Борисов (1), Волков (3).
    static std::vector<testsupport::RawSubscriber> sampleRows();
    // count subscribers "Абонент 0001", "Абонент 0002", ... with PID 1, 2, ..., listed in that order.
    static std::vector<testsupport::RawSubscriber> numberedRows(int count);
    static const char* selectAll() { return "SELECT * FROM TSPR ORDER BY FIO"; }

    // Closes, sets the SELECT text, opens and fetches every row: the re-query of the windows.
    void requery(const QString& sql);
    long long count(const std::string& where = {}) const;
    QString storedName(int pid) const;

    testsupport::TestDatabase db;
    DbConnection connection{nullptr, QStringLiteral("pFIBDatabase1")};
    DbTransaction transaction{nullptr, QStringLiteral("pFIBTransaction1")};
    DbDataSet dataSet{nullptr, QStringLiteral("pFIBDataSet1")};
    DbDataSource source{nullptr, QStringLiteral("DataSource1")};
};
