#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The statement texts of a dataset as the dataset reads them, without a database. Literals are
// '...' and, in dialect 1, "..." (a doubled quote inside one reads as two literals side by side,
// which masks the same); comments are "--" to the line's end and "/* ... */". Parameters are
// ":NAME" outside both, the name made of letters, digits, '_' and '$'.
namespace SqlText {

// The text, same length, with every literal's content and every comment blanked, so a keyword,
// colon or parenthesis found in it belongs to the statement. The quotes of a literal stay.
QString maskLiterals(const QString& sql);

// A masked text with everything inside parentheses blanked too: the top level's words and commas.
QString topLevel(const QString& masked);

struct PositionalSql {
    QString sql;       // each ":NAME" replaced by "?"
    QStringList names; // in order, upper-cased
};
PositionalSql positional(const QString& sql);

bool hasComment(const QString& sql);

// True when a parameter (":", "?") or macro ("@") mark stands outside the literals while a
// literal is still open at the end of the text.
bool hasUnterminatedLiteral(const QString& sql);

// "Select Count(*) " + the SELECT from its first top-level FROM, up to its last top-level ORDER BY;
// nullopt when the text has no FROM outside literals, comments and parentheses.
std::optional<QString> countStatement(const QString& select);

} // namespace SqlText
