#pragma once

#include <QString>

#include <array>
#include <functional>

class DbDataSet;

// Texts of the six search boxes Edit1..Edit6, in box order.
using SearchBoxes = std::array<QString, 6>;

// The WHERE clause for the box texts, empty when every box is empty. Box order, one clause per
// non-empty box, texts untrimmed; a single quote is doubled so the text is searched as typed.
QString searchFilter(const SearchBoxes& boxes);

// Closes the dataset (an unposted row is dropped), makes sql its only SELECT text, opens it and
// makes the first row current. Rows are read on a reading thread (DbDataSet::openStreaming): the first
// ones before it returns, the rest while the window is used; whatever needs more rows gets them at once.
void requery(DbDataSet& dataSet, const QString& sql);

// The box change: a re-query with "SELECT * FROM TSPR " and the filter of the boxes as they are
// once the dataset is closed.
void boxChange(DbDataSet& dataSet, const std::function<SearchBoxes()>& readBoxes);

inline const QString kSearchHead = QStringLiteral("SELECT * FROM TSPR ");
