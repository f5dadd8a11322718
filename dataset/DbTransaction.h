#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace fb {
class Transaction;
}
class DbConnection;

// The transaction component. Ends with a rollback when the connection closes or it is destroyed.
class DbTransaction : public QObject {
    Q_OBJECT
public:
    DbTransaction(QObject* owner, const QString& name);
    ~DbTransaction() override;

    void setConnection(DbConnection* connection);
    DbConnection* connection() const { return m_connection; }
    // Parameter words: "write", "nowait", "rec_version", "read_committed", ...
    void setParams(const QStringList& words) { m_params = words; }

    void start();
    bool isActive() const;
    void commitRetaining();
    void rollback();

    fb::Transaction& handle() const;

signals:
    void aboutToEnd();

private:
    DbConnection* m_connection = nullptr;
    QStringList m_params;
    std::unique_ptr<fb::Transaction> m_transaction;
};
