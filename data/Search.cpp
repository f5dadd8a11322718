#include "data/Search.h"

#include "dataset/DbDataSet.h"

namespace {

const std::array<QString, 6> kColumnTexts = {
    QStringLiteral(" N_TELEFONA "), QStringLiteral(" FIO "),        QStringLiteral(" ULICA "),
    QStringLiteral(" N_DOMA "),     QStringLiteral(" N_KVARTIRI "), QStringLiteral(" POMETKI "),
};

void requeryWith(DbDataSet& dataSet, const std::function<QString()>& makeSql) {
    dataSet.close();
    dataSet.clearSelectSql();
    dataSet.setSelectSql(makeSql());
    // Every row is read on a reading thread: typing never waits for the whole result, nor for a
    // statement that finds its rows slowly. Opening leaves the first row current; first() would wait
    // for it.
    dataSet.openStreaming();
}

} // namespace

QString searchFilter(const SearchBoxes& boxes) {
    QString filter;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].isEmpty())
            continue;
        QString text = boxes[i];
        text.replace(QLatin1Char('\''), QStringLiteral("''"));
        filter += filter.isEmpty() ? QStringLiteral("WHERE") : QStringLiteral(" AND ");
        filter += kColumnTexts[i] + QStringLiteral("CONTAINING '") + text + QLatin1Char('\'');
    }
    return filter;
}

void requery(DbDataSet& dataSet, const QString& sql) {
    requeryWith(dataSet, [&] { return sql; });
}

void boxChange(DbDataSet& dataSet, const std::function<SearchBoxes()>& readBoxes) {
    requeryWith(dataSet, [&] { return kSearchHead + searchFilter(readBoxes()); });
}
