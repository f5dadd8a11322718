/*
 * Parses a configured UPDATE text into its table, its WHERE condition and its comma-separated
 * assignments, then builds for each edit an UPDATE that writes only the assignments whose
 * parameters changed. Each plain "<column> = :<column>" assignment it writes adds an old-or-new
 * guard, and a SELECT is built that reports which guards fail. parse searches SqlText's top-level
 * form of the text, with literals masked, but cuts the original text at the positions it finds
 * there, so the two texts must have the same length. forChanged works only on an object that parse
 * returned.
 */
#include "dataset/UpdateSql.h"

#include "dataset/SqlText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Start of the first top-level word (case-blind) at or after from, or -1.
qsizetype findWord(const QString& level, const QString& word, qsizetype from = 0) {
    // The word goes into the pattern unescaped, so callers pass plain words only; \b keeps "WHERE"
    // from matching inside "NOWHERE".
    const QRegularExpression re(QStringLiteral("\\b%1\\b").arg(word),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(level, from);
    return m.hasMatch() ? m.capturedStart() : -1;
}

// ":NAME" marks outside literals, upper-cased, "OLD_" ones left out.
QStringList currentParams(const QString& text) {
    // OLD_ parameters carry the values as read, not values being written, so they never make an
    // assignment count as changed.
    QStringList out = SqlText::positional(text).names;
    out.removeIf([](const QString& name) { return name.startsWith(QLatin1String("OLD_")); });
    return out;
}

// For column POMETKI this gives "(POMETKI IS NOT DISTINCT FROM :OLD_POMETKI OR POMETKI IS NOT
// DISTINCT FROM :POMETKI)"; IS NOT DISTINCT FROM treats NULL as equal to NULL, so a column read as
// NULL still passes.
QString guardOf(const QString& column, const QString& param) {
    return QStringLiteral("(%1 IS NOT DISTINCT FROM :OLD_%2 OR %1 IS NOT DISTINCT FROM :%2)")
        .arg(column, param);
}

} // namespace

std::optional<UpdateSql> UpdateSql::parse(const QString& sql) {
    // A comment could swallow what is appended after an assignment or the condition.
    if (SqlText::hasComment(sql))
        return std::nullopt;
    const QString level = SqlText::topLevel(SqlText::maskLiterals(sql));
    static const QRegularExpression head(QStringLiteral("^\\s*UPDATE\\s+([A-Za-z_][A-Za-z0-9_$]*)\\s+SET\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto headMatch = head.match(level);
    if (!headMatch.hasMatch())
        return std::nullopt;
    // The first top-level WHERE after SET ends the assignment list; without one the text is not of
    // the accepted shape.
    const qsizetype where = findWord(level, QStringLiteral("WHERE"), headMatch.capturedEnd());
    if (where < 0)
        return std::nullopt;
    // forChanged appends its guards at the very end of the condition, so a text with any of these
    // clauses after WHERE is rejected rather than getting guards placed after the clause.
    for (const char* clause : {"PLAN", "ORDER", "ROWS", "RETURNING"}) {
        if (findWord(level, QString::fromLatin1(clause), where) >= 0)
            return std::nullopt;
    }

    UpdateSql out;
    out.m_table = sql.mid(headMatch.capturedStart(1), headMatch.capturedLength(1));
    // 5 is the length of "WHERE".
    const qsizetype conditionStart = where + 5; // "WHERE"
    // The condition is cut from the original text, so its literals and parameters come through
    // unmasked.
    out.m_condition = sql.mid(conditionStart).trimmed();
    if (out.m_condition.isEmpty())
        return std::nullopt;
    // The guards are joined with AND: an OR of the condition is kept apart.
    out.m_guardedCondition = findWord(level, QStringLiteral("OR"), conditionStart) >= 0
                                 ? QStringLiteral("(%1)").arg(out.m_condition)
                                 : out.m_condition;

    // Only a column assigned from a parameter of the same name (case-blind) gets a guard; "A = :B"
    // or "A = :A + 1" is written but not guarded.
    static const QRegularExpression plain(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_$]*)\\s*=\\s*:([A-Za-z_][A-Za-z0-9_$]*)\\s*$"));
    qsizetype start = headMatch.capturedEnd();
    while (start < where) {
        qsizetype end = level.indexOf(QLatin1Char(','), start);
        // A comma past WHERE belongs to the condition, so the last assignment ends at WHERE.
        if (end < 0 || end > where)
            end = where;
        Assignment a;
        a.text = sql.mid(start, end - start).trimmed();
        a.params = currentParams(sql.mid(start, end - start));
        if (const auto m = plain.match(a.text);
            m.hasMatch() && m.captured(1).compare(m.captured(2), Qt::CaseInsensitive) == 0)
            a.column = m.captured(1);
        // An empty piece, as in "SET A = :A, , B = :B", rejects the whole text.
        if (a.text.isEmpty())
            return std::nullopt;
        out.m_assignments.push_back(std::move(a));
        // Skips the comma; after the last assignment start passes where, which ends the loop.
        start = end + 1;
    }
    if (out.m_assignments.empty())
        return std::nullopt;
    return out;
}

// Example: with "A = :A", "B = :B" and "T = 0" where only B changed, this writes "UPDATE tbl SET B
// = :B, T = 0 WHERE cond AND (B guard)". An assignment without parameters rides along but never
// makes the edit non-empty by itself.
UpdateSql::Edit UpdateSql::forChanged(const std::function<bool(const QString& param)>& changed) const {
    QStringList written;
    QStringList guards;
    Edit edit;
    bool anyChanged = false;
    for (const Assignment& a : m_assignments) {
        // An assignment that names no parameter goes along with whatever else is written.
        const bool names = std::any_of(a.params.begin(), a.params.end(), changed);
        if (!names && !a.params.isEmpty())
            continue;
        anyChanged = anyChanged || names;
        written << a.text;
        if (!a.column.isEmpty()) {
            guards << guardOf(a.column, a.params.front());
            edit.guarded << a.column;
        }
    }
    // An empty Edit (empty update) means nothing is to be written.
    if (!anyChanged)
        return {};

    QStringList where{m_guardedCondition};
    where << guards;
    edit.update = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(m_table, written.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    // The check lists one CASE per guard, in the same order as edit.guarded, and runs over the
    // unguarded condition, so it still finds the row when a guard has failed.
    if (!guards.isEmpty()) {
        QStringList columns;
        for (const QString& g : guards)
            columns << QStringLiteral("CASE WHEN %1 THEN 0 ELSE 1 END").arg(g);
        edit.check = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                         .arg(columns.join(QStringLiteral(", ")), m_table, m_condition);
    }
    return edit;
}
