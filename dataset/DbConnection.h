#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace fb {
class Attachment;
}

// The database connection component: attaches on open, detaches on close or destruction.
class DbConnection : public QObject {
    Q_OBJECT
public:
    DbConnection(QObject* owner, const QString& name);
    ~DbConnection() override;

    void setDatabaseName(const QString& name) { m_databaseName = name; }
    const QString& databaseName() const { return m_databaseName; }
    // name=value lines: "user_name=...", "password=...", "sql_role_name="
    void setParams(const QStringList& lines) { m_params = lines; }
    const QStringList& params() const { return m_params; }
    void setSqlDialect(int dialect) { m_dialect = dialect; }
    int sqlDialect() const { return m_dialect; }
    // File name of the client library, loaded the first time a connection needs it.
    void setLibraryName(const QString& fileName) { m_libraryName = fileName; }
    const QString& libraryName() const { return m_libraryName; }

    // A call on the opening thread that a server has not answered within the limit closes the connection
    // (see fb::CallLimit); zero: no bound (a file opened here).
    void setCallLimit(std::chrono::milliseconds limit) { m_callLimit = limit; }
    std::chrono::milliseconds callLimit() const { return m_callLimit; }

    // Throws DbError with "<path>:\n<database texts>" or the library's load error.
    void open();
    void close();
    bool isConnected() const;

    fb::Attachment& attachment() const;

signals:
    void aboutToDisconnect();

private:
    QString m_databaseName;
    QStringList m_params;
    int m_dialect = 1;
    std::chrono::milliseconds m_callLimit{0};
    QString m_libraryName = QStringLiteral("libfbclient.so.2");
    std::unique_ptr<fb::Attachment> m_attachment;
};
