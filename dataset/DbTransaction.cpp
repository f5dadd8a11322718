/*
 * Owns the client transaction. start makes it from the parameter words on the connection's
 * attachment. It is rolled back when the connection is about to disconnect or the component is
 * destroyed, and aboutToEnd goes out before each rollback.
 */
#include "dataset/DbTransaction.h"

#include "dataset/DbConnection.h"
#include "dataset/DbError.h"
#include "dataset/FbErrors.h"
#include "fbclient/FbTransaction.h"

DbTransaction::DbTransaction(QObject* owner, const QString& name)
    : QObject(owner) {
    setObjectName(name);
}

DbTransaction::~DbTransaction() {
    // Rollback errors are swallowed, as a destructor must not throw.
    try {
        rollback();
    } catch (const DbError&) {
    }
}

void DbTransaction::setConnection(DbConnection* connection) {
    if (m_connection)
        disconnect(m_connection, nullptr, this, nullptr);
    m_connection = connection;
    if (m_connection) {
        connect(m_connection, &DbConnection::aboutToDisconnect, this, [this] {
            try {
                rollback();
            } catch (const DbError&) {
            }
        });
    }
}

void DbTransaction::start() {
    // A second start while a transaction exists does nothing.
    if (m_transaction)
        return;
    if (!m_connection)
        throw DbError(objectName() + QStringLiteral(": Database not assigned"));
    std::vector<std::string> words;
    for (const QString& w : m_params)
        words.push_back(w.toStdString());
    fb::Attachment& att = m_connection->attachment();
    callDatabase(this, [&] { m_transaction = std::make_unique<fb::Transaction>(att, words); });
}

bool DbTransaction::isActive() const {
    return m_transaction && m_transaction->isActive();
}

void DbTransaction::commitRetaining() {
    callDatabase(this, [&] { handle().commitRetaining(); });
}

void DbTransaction::rollback() {
    if (!m_transaction)
        return;
    emit aboutToEnd();
    // The handle is moved out before rolling back, so even a failed rollback leaves no transaction
    // and the next start begins a new one.
    auto tr = std::move(m_transaction);
    callDatabase(this, [&] { tr->rollback(); });
}

fb::Transaction& DbTransaction::handle() const {
    if (!m_transaction)
        throw DbError(objectName() + QStringLiteral(": Transaction not active"));
    return *m_transaction;
}
