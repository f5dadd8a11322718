/*
 * Reads SQL text without a database by masking it. scan walks the text once, tracking the open
 * quote, and blanks literal contents and comments in a same-length copy. It also notes whether a
 * comment was seen or a literal was left open. Because positions match the original, positional
 * and countStatement look for colons and keywords in the masked copy and take names or substrings
 * from the original at the same index. topLevel further blanks parenthesised text so only the
 * outer statement's words remain.
 */
#include "dataset/SqlText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// isLetterOrNumber accepts non-ASCII letters and digits too.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

struct Scan {
    QString masked;
    bool literalOpen = false;
    bool comment = false;
};

Scan scan(const QString& sql) {
    Scan s{sql};
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            s.masked[k] = QLatin1Char(' ');
    };
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                s.masked[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = sql.size();
            blank(i, end);
            s.comment = true;
            i = end - 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? sql.size() : end + 2;
            blank(i, end);
            s.comment = true;
            i = end - 1;
        }
    }
    s.literalOpen = !quote.isNull();
    return s;
}

} // namespace

namespace SqlText {

QString maskLiterals(const QString& sql) {
    return scan(sql).masked;
}

// The parentheses themselves stay and depth never goes below zero, so a stray ")" leaves what
// follows visible. Example: "SUM(a) FROM t" becomes "SUM( ) FROM t".
QString topLevel(const QString& masked) {
    QString out = masked;
    int depth = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            depth = std::max(0, depth - 1);
        } else if (depth > 0) {
            out[i] = QLatin1Char(' ');
        }
    }
    return out;
}

// A colon becomes a parameter only where the masked copy still has it and a name character
// follows. Example: "id = :id and s = ':x'" gives "id = ? and s = ':x'" with names ["ID"].
PositionalSql positional(const QString& sql) {
    const QString masked = maskLiterals(sql);
    PositionalSql out;
    out.sql.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (masked[i] != QLatin1Char(':') || i + 1 >= sql.size() || !isNameChar(sql[i + 1])) {
            out.sql += sql[i];
            continue;
        }
        qsizetype j = i + 1;
        while (j < sql.size() && isNameChar(sql[j]))
            ++j;
        out.names << sql.mid(i + 1, j - i - 1).toUpper();
        out.sql += QLatin1Char('?');
        i = j - 1;
    }
    return out;
}

bool hasComment(const QString& sql) {
    return scan(sql).comment;
}

bool hasUnterminatedLiteral(const QString& sql) {
    const Scan s = scan(sql);
    // An open literal's content is blanked to the end, so every mark left stands outside.
    return s.literalOpen && std::any_of(s.masked.begin(), s.masked.end(), [](QChar c) {
               return c == QLatin1Char(':') || c == QLatin1Char('?') || c == QLatin1Char('@');
           });
}

// Cuts from the first top-level FROM to the start of the last top-level ORDER BY. Example: "select
// a from t order by a" gives "Select Count(*) from t ".
std::optional<QString> countStatement(const QString& select) {
    const QString level = topLevel(maskLiterals(select));
    static const QRegularExpression from(QStringLiteral("\\bFROM\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto fromMatch = from.match(level);
    if (!fromMatch.hasMatch())
        return std::nullopt;
    qsizetype end = select.size();
    for (auto it = orderBy.globalMatch(level); it.hasNext();)
        end = it.next().capturedStart();
    return QStringLiteral("Select Count(*) ") +
           select.mid(fromMatch.capturedStart(), end - fromMatch.capturedStart());
}

} // namespace SqlText
