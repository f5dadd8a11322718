/*
 * Searches a grid model's cell texts for the find dialog's text, row by row, in the direction
 * asked. matches compares one cell, rowMatches checks one chosen column or every column of a row,
 * and findRow walks rows from a start row. A downward walk asks the model to read more rows when
 * it runs past the rows read so far.
 */
#include "dbwidgets/DbGridSearch.h"

#include "dbwidgets/DbGridModel.h"

bool DbGridSearch::matches(const QString& cell) const {
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    switch (match) {
    case Match::AnyPart:
        return cell.contains(text, cs);
    case Match::WholeField:
        return cell.compare(text, cs) == 0;
    case Match::FromStart:
        return cell.startsWith(text, cs);
    }
    return false;
}

bool DbGridSearch::rowMatches(const DbGridModel& model, int row) const {
    if (column >= 0)
        return matches(model.cellText(row, column, formatted));
    for (int c = 0; c < model.columnCount(); ++c) {
        if (matches(model.cellText(row, c, formatted)))
            return true;
    }
    return false;
}

int DbGridSearch::findRow(DbGridModel& model, int from, const std::function<void(int row)>& looked) const {
    if (text.isEmpty())
        return -1;
    const auto rowMatchesSeen = [&](int row) {
        if (looked)
            looked(row);
        return rowMatches(model, row);
    };
    if (direction == Direction::Up) {
        // Up starts just above from, clamped to the rows read: from=10 with 6 rows read begins at
        // row 5.
        for (int row = std::min(from, model.rowCount()) - 1; row >= 0; --row) {
            if (rowMatchesSeen(row))
                return row;
        }
        return -1;
    }
    for (int row = from + 1;; ++row) {
        // Past the last row read, one fetch is asked for; the walk ends when there is nothing left
        // to read or the fetch brought no new row. For example, from=4 with 5 rows read fetches at
        // row 5.
        if (row >= model.rowCount()) {
            if (!model.hasUnreadRows())
                break;
            model.fetchRows();
            if (row >= model.rowCount())
                break;
        }
        if (rowMatchesSeen(row))
            return row;
    }
    // All wraps to row 0 and goes up to from itself, so the start row is tried last: from=4 looks
    // at rows 0 to 4.
    if (direction == Direction::All) {
        for (int row = 0; row <= from && row < model.rowCount(); ++row) {
            if (rowMatchesSeen(row))
                return row;
        }
    }
    return -1;
}
