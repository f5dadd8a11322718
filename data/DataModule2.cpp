#include "data/DataModule2.h"

#include "data/ServerCredentials.h"

#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbTransaction.h"
#include "dataset/RowsWaiting.h"
#include "fbclient/FbFileName.h"

#include <QStringList>

TDataModule2* DataModule2 = nullptr;

namespace {

const QStringList kColumns = {
    QStringLiteral("PID"),     QStringLiteral("N_TELEFONA"), QStringLiteral("FIO"),
    QStringLiteral("ULICA"),   QStringLiteral("N_DOMA"),     QStringLiteral("N_KVARTIRI"),
    QStringLiteral("POMETKI"), QStringLiteral("DRUGI"),      QStringLiteral("RABOTA"),
    QStringLiteral("RODICHI"), QStringLiteral("UCHEBA"),     QStringLiteral("FOTO")};

QStringList columnsOf(DirectoryVariant variant) {
    return variant == DirectoryVariant::Personal ? kColumns : kColumns.mid(0, kColumns.size() - 1);
}

QString prefixed(const QStringList& columns, const QString& prefix) {
    QStringList out;
    for (const QString& c : columns)
        out << prefix + c;
    return out.join(QStringLiteral(", "));
}

const QStringList kGroupColumns = {QStringLiteral("DRUGI"), QStringLiteral("RABOTA"),
                                   QStringLiteral("RODICHI"), QStringLiteral("UCHEBA")};

// The columns an update writes. The district program neither shows nor changes the groups: writing
// back the flags it read at its last re-query would undo memberships set meanwhile by tb_zarvik.
QStringList updatedColumns(DirectoryVariant variant) {
    QStringList out = columnsOf(variant).mid(1); // the key is never changed
    if (variant == DirectoryVariant::District) {
        for (const QString& group : kGroupColumns)
            out.removeOne(group);
    }
    return out;
}

QString assignments(const QStringList& columns) {
    QStringList out;
    for (const QString& c : columns)
        out << c + QStringLiteral(" = :") + c;
    return out.join(QStringLiteral(", "));
}

// ZARVIK_DATABASE names a directory held by a Firebird server (host:alias, host/port:alias,
// inet://host/alias) for several workplaces; unset, the bare name opens the file in the current
// folder with the embedded engine. A path to a file works too; it reaches the engine as the bytes
// given, which must be UTF-8: a name in another character set would be opened changed, maybe another file.
QString databaseName() {
    const QByteArray given = qgetenv("ZARVIK_DATABASE");
    if (given.isEmpty())
        return QStringLiteral("ZARVIK.FDB");
    if (!fb::isValidUtf8(std::string_view(given.constData(), static_cast<std::size_t>(given.size()))))
        throw DbError(QStringLiteral("ZARVIK_DATABASE: имя базы данных не в кодировке UTF-8, "
                                     "такой файл открыть нельзя.\n") +
                      QString::fromUtf8(given));
    return QString::fromUtf8(given);
}

// The fixed login stays for a local file, which the embedded engine opens without checking it; a
// server checks it, so a server deployment's own secret is read from its credentials file.
QStringList connectionParams(const QString& database) {
    if (!ServerCredentials::isServerName(database.toStdString()))
        return {QStringLiteral("user_name=pelms"), QStringLiteral("password=tramvino"),
                QStringLiteral("sql_role_name=")};
    ServerCredentials login;
    try {
        login = ServerCredentials::find();
    } catch (const CredentialsError& e) {
        throw DbError(QString::fromUtf8(e.what()));
    }
    return {QStringLiteral("user_name=") + QString::fromStdString(login.user),
            QStringLiteral("password=") + QString::fromStdString(login.password),
            QStringLiteral("sql_role_name=")};
}

} // namespace

TDataModule2::TDataModule2(DirectoryVariant variant, const std::function<void(TDataModule2&)>& whenNamed,
                           QObject* parent)
    : QObject(parent)
    , pFIBDatabase1(new DbConnection(this, QStringLiteral("pFIBDatabase1")))
    , pFIBDataSet1(new DbDataSet(this, QStringLiteral("pFIBDataSet1")))
    , pFIBTransaction1(new DbTransaction(this, QStringLiteral("pFIBTransaction1"))) {
    setObjectName(QStringLiteral("DataModule2"));
    configure(variant);
    if (whenNamed)
        whenNamed(*this);

    pFIBDatabase1->open();
    pFIBTransaction1->start();
    // The start-up list streams in like a search result: a large directory sorted by name does not hold
    // the window's first showing, nor anything done before its last row has arrived.
    pFIBDataSet1->openStreaming();
}

TDataModule2::~TDataModule2() {
    try {
        pFIBTransaction1->rollback();
    } catch (const std::exception&) {
        // Nothing is lost: every post and delete was committed when it happened.
    }
    pFIBDataSet1->close();
    pFIBDatabase1->close();
}

void TDataModule2::configure(DirectoryVariant variant) {
    const QString database = databaseName();
    pFIBDatabase1->setDatabaseName(database);
    pFIBDatabase1->setParams(connectionParams(database));
    pFIBDatabase1->setSqlDialect(1);
    pFIBDatabase1->setLibraryName(QStringLiteral("libfbclient.so.2"));
    // A server that stopped answering must not hold the window for ever: the call is given up with the
    // client library's error, and the program can still be closed.
    if (ServerCredentials::isServerName(database.toStdString()))
        pFIBDatabase1->setCallLimit(kSilentServerAfter);

    pFIBTransaction1->setConnection(pFIBDatabase1);
    pFIBTransaction1->setParams({QStringLiteral("write"), QStringLiteral("nowait"),
                                 QStringLiteral("rec_version"), QStringLiteral("read_committed")});

    DbDataSet& ds = *pFIBDataSet1;
    ds.setConnection(pFIBDatabase1);
    ds.setTransaction(pFIBTransaction1);
    ds.setUpdateTable(QStringLiteral("TSPR"));
    ds.setKeyField(QStringLiteral("PID"));
    ds.setGenerator(QStringLiteral("GEN_PID"), 1);
    ds.setAutoCommit(true);
    ds.setRefreshAfterPost(true);

    const QStringList cols = columnsOf(variant);
    const QString list = cols.join(QStringLiteral(", "));
    ds.setSelectSql(QStringLiteral("SELECT %1 FROM TSPR ORDER BY FIO").arg(list));
    ds.setInsertSql(
        QStringLiteral("INSERT INTO TSPR(%1) VALUES(%2)").arg(list, prefixed(cols, QStringLiteral(":"))));
    ds.setUpdateSql(
        QStringLiteral("UPDATE TSPR SET %1 WHERE PID = :OLD_PID").arg(assignments(updatedColumns(variant))));
    ds.setDeleteSql(QStringLiteral("DELETE FROM TSPR WHERE PID = :OLD_PID"));
    ds.setRefreshSql(QStringLiteral("SELECT %1 FROM TSPR WHERE TSPR.PID = :OLD_PID").arg(list));

    ds.addField({QStringLiteral("PID"), FieldType::Integer});
    const std::pair<const char*, int> texts[] = {{"N_TELEFONA", 5}, {"FIO", 25},       {"ULICA", 15},
                                                 {"N_DOMA", 3},     {"N_KVARTIRI", 3}, {"POMETKI", 35}};
    for (const auto& [name, size] : texts)
        ds.addField({QString::fromLatin1(name), FieldType::String, size, true});
    for (const QString& group : kGroupColumns)
        ds.addField({group, FieldType::Integer, 0, false, QStringLiteral("0")});
    if (variant == DirectoryVariant::Personal)
        ds.addField({QStringLiteral("FOTO"), FieldType::Blob});
}
