#pragma once

#include <QString>

#include <functional>

class DbGridModel;

// What the find dialog asks for, and the search itself over a grid model.
struct DbGridSearch {
    enum class Match { AnyPart, WholeField, FromStart };
    enum class Direction { Up, Down, All };

    QString text;
    int column = -1; // -1: every column
    Match match = Match::AnyPart;
    Direction direction = Direction::All;
    bool caseSensitive = false;
    bool formatted = true;

    bool matches(const QString& cell) const;
    // The next matching row after `from` in the direction asked, fetching more rows when the search
    // runs past the fetched ones; -1 when there is none.
    // looked, when given, is told of each row looked at (it may throw to give the search up).
    int findRow(DbGridModel& model, int from, const std::function<void(int row)>& looked = {}) const;

private:
    bool rowMatches(const DbGridModel& model, int row) const;
};
