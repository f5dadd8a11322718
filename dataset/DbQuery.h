#pragma once
// Internal: one SQL text of a dataset, its named parameters and its prepared statement.

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

class DbQuery : public QObject {
public:
    DbQuery(QObject* owner, const QString& name);
    ~DbQuery() override;

    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // ":NAME" marks outside literals and comments, in order, upper-cased; the statement sees "?" for each.
    const QStringList& paramNames() const { return m_paramNames; }

    // Prepared once per text; errors carry this query's name path.
    fb::Statement& statement(fb::Attachment& att, fb::Transaction& tr);
    void unprepare();
    fb::Statement* prepared() const { return m_statement.get(); }

    // Another text run in this query's place (an update written for one edit), kept prepared per
    // text until this query's own text changes. Its errors carry this query's name path.
    DbQuery& variant(const QString& sql);

private:
    QString m_sql;
    std::string m_positionalSql;
    QStringList m_paramNames;
    std::unique_ptr<fb::Statement> m_statement;
    std::map<QString, std::unique_ptr<DbQuery>> m_variants; // unnamed children
};
