#include "dataset/DbQuery.h"

#include "dataset/Cp1251.h"
#include "dataset/FbErrors.h"
#include "fbclient/FbStatement.h"

namespace {

// Prepared variants kept at most; an edit writes one set of columns, so a few are in use.
constexpr std::size_t kMaxVariants = 64;

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

DbQuery::DbQuery(QObject* owner, const QString& name)
    : QObject(owner) {
    setObjectName(name);
}

DbQuery::~DbQuery() = default;

void DbQuery::setSql(const QString& sql) {
    if (sql == m_sql && (m_statement || sql.isEmpty()))
        return;
    unprepare();
    m_variants.clear();
    m_sql = sql;
    m_paramNames.clear();

    // Both quote kinds delimit literals in dialect 1.
    QString positional;
    positional.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            positional += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            positional += c;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < sql.size() && isNameChar(sql[j]))
                ++j;
            m_paramNames << sql.mid(i + 1, j - i - 1).toUpper();
            positional += QLatin1Char('?');
            i = j - 1;
        } else {
            positional += c;
        }
    }
    m_positionalSql = Cp1251::encode(positional);
}

fb::Statement& DbQuery::statement(fb::Attachment& att, fb::Transaction& tr) {
    if (!m_statement || &m_statement->attachment() != &att) {
        m_statement.reset();
        callDatabase(this, [&] { m_statement = std::make_unique<fb::Statement>(att, tr, m_positionalSql); });
    }
    return *m_statement;
}

void DbQuery::unprepare() {
    m_statement.reset();
    for (auto& [text, query] : m_variants)
        query->unprepare();
}

DbQuery& DbQuery::variant(const QString& sql) {
    if (sql == m_sql)
        return *this;
    if (auto it = m_variants.find(sql); it != m_variants.end())
        return *it->second;
    if (m_variants.size() >= kMaxVariants)
        m_variants.clear();
    auto query = std::make_unique<DbQuery>(this, QString());
    query->setSql(sql);
    return *m_variants.emplace(sql, std::move(query)).first->second;
}

bool DbQuery::hasUnterminatedLiteral(const QString& sql) {
    bool markOutside = false;
    QChar quote;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(':') || c == QLatin1Char('?') || c == QLatin1Char('@')) {
            markOutside = true;
        }
    }
    return markOutside && !quote.isNull();
}
