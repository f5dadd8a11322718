#pragma once
// Internal: the UPDATE of one edit, cut from a dataset's configured update text.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The configured text "UPDATE <table> SET <column> = :<param>, ... WHERE <condition>" says which
// columns a program may write. One edit writes only those of them whose fields it changed, and each
// "<column> = :<column>" it writes is guarded: the row is changed only where that column still holds
// what was read (":OLD_<column>") or already holds the value being written. So a post never undoes
// a change another connection committed since the row was read.
class UpdateSql {
public:
    struct Assignment {
        QString text;       // as configured, "POMETKI = :POMETKI"
        QString column;     // the guarded column; empty where the assignment is not "<column> = :<column>"
        QStringList params; // the current-value parameters it names, upper-cased
    };

    // The statements of one edit; empty update: nothing to write.
    struct Edit {
        QString update;
        // One row for the key, one column per guarded column: 1 where the guard no longer holds.
        QString check;
        QStringList guarded;
    };

    // nullopt for a text of another shape (no SET or WHERE, clauses after the condition, a comment): it is
    // then sent as it is, writing every column it names.
    static std::optional<UpdateSql> parse(const QString& sql);

    // changed(param) tells whether the field a parameter names was changed in this edit. An
    // assignment is written when one of its parameters names a changed field, or when it names none.
    Edit forChanged(const std::function<bool(const QString& param)>& changed) const;

    const std::vector<Assignment>& assignments() const { return m_assignments; }

private:
    QString m_table;
    QString m_condition;
    QString m_guardedCondition; // the condition as the guards are added to it
    std::vector<Assignment> m_assignments;
};
