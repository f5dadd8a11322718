#include "dataset/DbConnection.h"

#include "dataset/Cp1251.h"
#include "dataset/DbError.h"
#include "dataset/FbErrors.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbClient.h"

DbConnection::DbConnection(QObject* owner, const QString& name)
    : QObject(owner) {
    setObjectName(name);
}

DbConnection::~DbConnection() {
    close();
}

void DbConnection::open() {
    if (m_attachment)
        return;
    std::vector<std::string> lines;
    for (const QString& line : m_params)
        lines.push_back(Cp1251::encode(line));
    // The attach itself is bounded by the client library's own connect timeout.
    if (m_callLimit.count() > 0)
        lines.push_back(
            "connect_timeout=" +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_callLimit).count()));
    callDatabase(
        this,
        [&] {
            fb::ClientLibrary& lib = fb::ClientLibrary::load(m_libraryName.toStdString());
            // A file name is not text of the database: the engine gets the name's own bytes, as UTF-8.
            m_attachment = std::make_unique<fb::Attachment>(lib, m_databaseName.toUtf8().toStdString(),
                                                            fb::parseConnectionParams(lines), m_dialect);
            if (m_callLimit.count() > 0)
                m_attachment->limitCalls(m_callLimit);
        },
        ErrorTexts::FileName);
}

void DbConnection::close() {
    if (!m_attachment)
        return;
    emit aboutToDisconnect();
    // A detach that fails (a lost connection) still leaves us closed.
    try {
        m_attachment->detach();
    } catch (const fb::Error&) {
    }
    m_attachment.reset();
}

bool DbConnection::isConnected() const {
    return m_attachment != nullptr;
}

fb::Attachment& DbConnection::attachment() const {
    if (!m_attachment)
        throw DbError(objectName() + QStringLiteral(": Database not assigned or not connected"));
    return *m_attachment;
}
