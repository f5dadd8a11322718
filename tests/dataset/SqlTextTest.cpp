// The statement texts as the dataset reads them, without a database: parameters, literals left open
// and the count statement, each over a table of texts that once fooled or could fool a scanner.
#include "dataset/SqlText.h"
#include "dataset/UpdateSql.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One row for positional(): the input text, the text expected after each named parameter becomes a
// question mark, and the names expected in the order they occur.
struct PositionalCase {
    const char* sql;
    const char* positional;
    // Names come back in upper case whatever case the text used, so :a gives A and :c$3 gives C$3,
    // while a Cyrillic name such as ИМЯ is kept as written.
    QStringList names;
};

TEST(SqlText, ParametersBecomePositionalOutsideLiteralsAndComments) {
    const PositionalCase cases[] = {
        {"SELECT * FROM T WHERE A = :a AND B = :B_2 AND C = :c$3",
         "SELECT * FROM T WHERE A = ? AND B = ? AND C = ?",
         {"A", "B_2", "C$3"}},
        {"DELETE FROM TSPR WHERE PID = :OLD_PID", "DELETE FROM TSPR WHERE PID = ?", {"OLD_PID"}},
        {"UPDATE T SET A=:A,B=:B WHERE K=:OLD_K", "UPDATE T SET A=?,B=? WHERE K=?", {"A", "B", "OLD_K"}},
        {"SELECT * FROM T WHERE A = ':x' AND B = :B", "SELECT * FROM T WHERE A = ':x' AND B = ?", {"B"}},
        // Dialect 1: double quotes delimit a literal too, and each kind may hold the other.
        {"SELECT * FROM T WHERE A = \":x\" AND B = :B", "SELECT * FROM T WHERE A = \":x\" AND B = ?", {"B"}},
        {"WHERE A = \"it's :x\" AND B = 'say \":y' AND C = :C",
         "WHERE A = \"it's :x\" AND B = 'say \":y' AND C = ?",
         {"C"}},
        {"WHERE A = 'it''s :x' AND B = :B", "WHERE A = 'it''s :x' AND B = ?", {"B"}},
        {"WHERE A = '''' AND B = :B", "WHERE A = '''' AND B = ?", {"B"}},
        // Comments reach the database unchanged; what they hold is no parameter and opens no literal.
        {"WHERE A = :A -- don't :B\nAND C = :C", "WHERE A = ? -- don't :B\nAND C = ?", {"A", "C"}},
        {"WHERE /* 'x :Y */ A = :Z", "WHERE /* 'x :Y */ A = ?", {"Z"}},
        {"WHERE A = '-- :x' AND B = '/*' AND C = :C", "WHERE A = '-- :x' AND B = '/*' AND C = ?", {"C"}},
        {"WHERE A = :ИМЯ", "WHERE A = ?", {"ИМЯ"}},
        // A colon without a name stays.
        {"WHERE A = : B AND C = 'x':", "WHERE A = : B AND C = 'x':", {}},
    };
    for (const PositionalCase& c : cases) {
        const SqlText::PositionalSql p = SqlText::positional(QString::fromUtf8(c.sql));
        // Streaming c.sql into the expectation makes a failure name the row of the table that
        // broke.
        EXPECT_EQ(p.sql, QString::fromUtf8(c.positional)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

// Masking keeps the length of the text, so a position found in the masked text points at the same
// character in the original.
TEST(SqlText, MaskBlanksLiteralContentAndCommentsKeepingPositions) {
    const QString sql = QStringLiteral("A = 'x:y' -- c\nB = \"o''k\" /* d */ C");
    const QString masked = SqlText::maskLiterals(sql);
    EXPECT_EQ(masked, QStringLiteral("A = '   '     \nB = \"    \"         C"));
    // topLevel keeps every parenthesis and blanks everything else inside them, so "B, " becomes
    // three spaces and C one space, while A, the comma and D at depth zero stay.
    EXPECT_EQ(SqlText::topLevel(QStringLiteral("A (B, (C)) , D")), QStringLiteral("A (   ( )) , D"));
}

// A literal left open counts only when the text also holds a parameter mark (:name, ? or @name)
// outside literals and comments.
TEST(SqlText, UnterminatedLiteralNeedsAMarkOutsideTheLiterals) {
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM TSPR WHERE FIO CONTAINING ':x' AND N_DOMA = ? AND POMETKI CONTAINING 'open", true},
        {"SELECT * FROM TSPR WHERE FIO CONTAINING 'open", false},
        {"WHERE A = :A AND B = 'open", true},
        {"WHERE A = :A AND B = \"open", true},
        {"WHERE A = @M AND B = 'open", true},
        {"WHERE A = 'open :x ? @", false},
        {"WHERE A = :A AND B = 'it''s'", false},
        {"WHERE A = :A AND B = 'it'''", false},
        {"WHERE A = :A AND B = 'it''", true},
        {"WHERE A = :A -- it's", false},
        {"WHERE /* ? */ A = 'open", false},
        {"WHERE A = :A", false},
    };
    for (const auto& [sql, open] : cases)
        EXPECT_EQ(SqlText::hasUnterminatedLiteral(QString::fromUtf8(sql)), open) << sql;
}

// The count text keeps everything from the top-level FROM up to the top-level ORDER BY, after a
// "Select Count(*) " prefix; with no top-level FROM word, as in FROMAGE or a FROM inside a literal
// or comment, the result is empty.
TEST(SqlText, CountStatementKeepsTheTopLevelFromAndDropsItsOrderBy) {
    // The space before ORDER BY stays, so "... DRUGI = 1 ORDER BY FIO" ends in "DRUGI = 1 "; ORDER
    // and BY may be split by a newline, and a sub-select's FROM and ORDER BY are left inside its
    // parentheses.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"SELECT * FROM TSPR WHERE DRUGI = 1 ORDER BY FIO", "Select Count(*) FROM TSPR WHERE DRUGI = 1 "},
        {"SELECT * FROM TSPR ", "Select Count(*) FROM TSPR "},
        {"select a, b from TSPR order\n  by FIO", "Select Count(*) from TSPR "},
        {"SELECT * FROM TSPR WHERE FIO CONTAINING 'order by' ORDER BY FIO",
         "Select Count(*) FROM TSPR WHERE FIO CONTAINING 'order by' "},
        {"SELECT * FROM TSPR WHERE FIO CONTAINING 'it''s order by'",
         "Select Count(*) FROM TSPR WHERE FIO CONTAINING 'it''s order by'"},
        {"SELECT 'from x' AS A, \"from\" FROM T", "Select Count(*) FROM T"},
        {"SELECT * FROM T -- order by A\n", "Select Count(*) FROM T -- order by A\n"},
        {"SELECT /* from */ * FROM T /* ORDER BY A */ WHERE X = 1",
         "Select Count(*) FROM T /* ORDER BY A */ WHERE X = 1"},
        // A sub-select's FROM and ORDER BY are its own.
        {"SELECT * FROM T WHERE A IN (SELECT B FROM U ORDER BY B ROWS 1)",
         "Select Count(*) FROM T WHERE A IN (SELECT B FROM U ORDER BY B ROWS 1)"},
        {"SELECT (SELECT MAX(B) FROM U) AS M, A FROM T ORDER BY A", "Select Count(*) FROM T "},
        {"SELECT * FROMAGE", std::nullopt},
        {"SELECT 'FROM T'", std::nullopt},
        {"SELECT 1 -- FROM T", std::nullopt},
    };
    for (const auto& [sql, count] : cases)
        EXPECT_EQ(SqlText::countStatement(QString::fromUtf8(sql)), count) << sql;
}

// A comment in an update text could swallow a guard appended after it: such a text is sent as configured.
TEST(SqlText, UpdateWithACommentIsSentAsConfigured) {
    // The parse result is tested as a truth value: a text holding a line or block comment gives an
    // empty result.
    EXPECT_TRUE(UpdateSql::parse("UPDATE T SET A = :A WHERE K = :OLD_K"));
    EXPECT_FALSE(UpdateSql::parse("UPDATE T SET A = :A -- the name\nWHERE K = :OLD_K"));
    EXPECT_FALSE(UpdateSql::parse("UPDATE T SET A = :A /* the name */ WHERE K = :OLD_K"));
    const auto literal = UpdateSql::parse("UPDATE T SET A = :A, B = '-- /*' WHERE K = :OLD_K");
    ASSERT_TRUE(literal);
    EXPECT_EQ(
        literal->forChanged([](const QString& p) { return p == "A"; }).update,
        "UPDATE T SET A = :A, B = '-- /*' WHERE K = :OLD_K AND (A IS NOT DISTINCT FROM :OLD_A OR A IS NOT "
        "DISTINCT FROM :A)");
}

} // namespace
