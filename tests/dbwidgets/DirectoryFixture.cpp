/*
 * Builds a directory dataset over a fresh test database and gives tests a few helpers around it.
 * The constructor writes the given rows first. It then sets up the connection, the transaction and
 * the dataset, with statements keyed by PID. It opens them in that order and binds the data source
 * before the dataset opens. count and storedName reach the database through their own queries, so
 * they see committed rows only, whatever the dataset holds in its buffer. The destructor unbinds
 * the source before closing the dataset.
 */
#include "tests/dbwidgets/DirectoryFixture.h"

#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"
#include "tools/DirectorySchema.h"

#include "dataset/Cp1251.h"

using testsupport::cp1251;
using testsupport::RawSubscriber;

DirectoryFixture::DirectoryFixture(const std::vector<RawSubscriber>& rows, Fetch fetch) {
    // The rows are in the database before the dataset opens, so the first SELECT returns them.
    db.insert(rows);
    connection.setDatabaseName(QString::fromStdString(db.path()));
    connection.setParams({QStringLiteral("user_name=pelms"), QStringLiteral("password=tramvino"),
                          QStringLiteral("sql_role_name=")});
    connection.setSqlDialect(1);
    transaction.setConnection(&connection);
    // A read-committed, writable transaction that does not wait on locks.
    transaction.setParams({QStringLiteral("write"), QStringLiteral("nowait"), QStringLiteral("rec_version"),
                           QStringLiteral("read_committed")});
    dataSet.setConnection(&connection);
    dataSet.setTransaction(&transaction);
    dataSet.setSelectSql(QString::fromLatin1(selectAll()));
    dataSet.setInsertSql(QStringLiteral(
        "INSERT INTO TSPR (PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, "
        "UCHEBA) VALUES (:PID, :N_TELEFONA, :FIO, :ULICA, :N_DOMA, :N_KVARTIRI, :POMETKI, :DRUGI, :RABOTA, "
        ":RODICHI, :UCHEBA)"));
    dataSet.setUpdateSql(QStringLiteral(
        "UPDATE TSPR SET N_TELEFONA = :N_TELEFONA, FIO = :FIO, ULICA = :ULICA, N_DOMA = :N_DOMA, "
        "N_KVARTIRI = :N_KVARTIRI, POMETKI = :POMETKI, DRUGI = :DRUGI, RABOTA = :RABOTA, RODICHI = :RODICHI, "
        "UCHEBA = :UCHEBA WHERE PID = :OLD_PID"));
    dataSet.setDeleteSql(QStringLiteral("DELETE FROM TSPR WHERE PID = :OLD_PID"));
    // With refresh after post on, each posted row is read back by its old key.
    dataSet.setRefreshSql(QStringLiteral("SELECT * FROM TSPR WHERE PID = :OLD_PID"));
    dataSet.setUpdateTable(QStringLiteral("TSPR"));
    dataSet.setKeyField(QStringLiteral("PID"));
    // Keys for inserted rows come from GEN_PID with step 1; GridTest expects PID 4 after the three
    // sample rows.
    dataSet.setGenerator(QStringLiteral("GEN_PID"), 1);
    dataSet.setAutoCommit(true);
    dataSet.setRefreshAfterPost(true);
    // The dataset's own field list: PID as an integer, six text fields with their sizes (FIO takes
    // 25, which GridTest overruns on purpose) and four more integer fields.
    dataSet.addField({QStringLiteral("PID"), FieldType::Integer});
    const std::pair<const char*, int> texts[] = {{"N_TELEFONA", 5}, {"FIO", 25},       {"ULICA", 15},
                                                 {"N_DOMA", 3},     {"N_KVARTIRI", 3}, {"POMETKI", 35}};
    for (const auto& [name, size] : texts)
        dataSet.addField({QString::fromLatin1(name), FieldType::String, size, true});
    for (const char* name : {"DRUGI", "RABOTA", "RODICHI", "UCHEBA"})
        dataSet.addField({QString::fromLatin1(name), FieldType::Integer, 0, false, QStringLiteral("0")});

    connection.open();
    transaction.start();
    // The source is bound before open so widgets attached to it see the dataset open.
    source.setDataSet(&dataSet);
    dataSet.open();
    // OnDemand leaves fetching to the dataset; GridTest relies on it loading only part of a
    // 1000-row list.
    if (fetch == Fetch::All)
        dataSet.fetchAll();
}

DirectoryFixture::~DirectoryFixture() {
    // Unbinding first lets attached widgets drop their rows before the dataset closes.
    source.setDataSet(nullptr);
    dataSet.close();
}

// PIDs follow insert order, but selectAll sorts by name, so the grid shows PID 2, 1, 3.
std::vector<RawSubscriber> DirectoryFixture::sampleRows() {
    return {
        RawSubscriber{.pid = 1, .phone = "11111", .name = cp1251("Борисов Б.Б."), .street = cp1251("Лесная")},
        RawSubscriber{
            .pid = 2, .phone = "22222", .name = cp1251("Андреев А.А."), .street = cp1251("Полевая")},
        RawSubscriber{.pid = 3, .phone = "33333", .name = cp1251("Волков В.В."), .street = cp1251("Лесная")}};
}

// Phones run from 10001 up. The number is zero-padded to four digits, so sorting by name keeps PID
// order: PID 7 is named with 0007 and PID 1000 with 1000.
std::vector<RawSubscriber> DirectoryFixture::numberedRows(int count) {
    std::vector<RawSubscriber> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back(RawSubscriber{
            .pid = i,
            .phone = std::to_string(10000 + i),
            .name = cp1251("Абонент ") + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()});
    }
    return rows;
}

void DirectoryFixture::requery(const QString& sql) {
    dataSet.close();
    dataSet.setSelectSql(sql);
    dataSet.open();
    dataSet.fetchAll();
}

long long DirectoryFixture::count(const std::string& where) const {
    // An empty condition counts the whole table; otherwise the text goes in raw after WHERE, so
    // the caller must encode any Cyrillic in it first.
    return db.queryInt("SELECT COUNT(*) FROM TSPR" + (where.empty() ? std::string() : " WHERE " + where));
}

// Returns "<missing>" when no row has that PID; otherwise it returns the decoded name with the
// surrounding spaces trimmed.
QString DirectoryFixture::storedName(int pid) const {
    fb::Attachment att = tools::DirectoryDatabase::attach(db.path());
    fb::Transaction tr(att, {"read", "nowait", "read_committed", "rec_version"});
    fb::Statement st(att, tr, "SELECT FIO FROM TSPR WHERE PID = " + std::to_string(pid));
    st.openCursor(tr);
    if (!st.fetch())
        return QStringLiteral("<missing>");
    return Cp1251::decode(st.getText(0)).trimmed();
}
