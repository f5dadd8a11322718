/*
 * Keeps one SQL text in positional form: its ":NAME" marks become "?" with the names kept in
 * order, and the text is encoded with Cp1251. The statement is prepared on first use and again for
 * another attachment. Variant texts are child queries prepared in the same way.
 */
#include "dataset/DbQuery.h"

#include "dataset/Cp1251.h"
#include "dataset/FbErrors.h"
#include "dataset/SqlText.h"
#include "fbclient/FbStatement.h"

namespace {

// Prepared variants kept at most; an edit writes one set of columns, so a few are in use.
constexpr std::size_t kMaxVariants = 64;

} // namespace

DbQuery::DbQuery(QObject* owner, const QString& name)
    : QObject(owner) {
    setObjectName(name);
}

DbQuery::~DbQuery() = default;

void DbQuery::setSql(const QString& sql) {
    // The same text is taken again only when nothing is prepared for it; that re-parses it.
    if (sql == m_sql && (m_statement || sql.isEmpty()))
        return;
    unprepare();
    m_variants.clear();
    m_sql = sql;
    SqlText::PositionalSql positional = SqlText::positional(sql);
    m_paramNames = std::move(positional.names);
    m_positionalSql = Cp1251::encode(positional.sql);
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
    // At 64 variants all of them are dropped at once rather than one being evicted; each is
    // prepared again on its next use.
    if (m_variants.size() >= kMaxVariants)
        m_variants.clear();
    auto query = std::make_unique<DbQuery>(this, QString());
    query->setSql(sql);
    return *m_variants.emplace(sql, std::move(query)).first->second;
}
