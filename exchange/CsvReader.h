#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

namespace exchange {

struct CsvRecord {
    QStringList cells;
    qint64 line = 0; // the file's line the record starts on, from 1
    QString text;    // the record as it stood in the file, without its line end
};

// RFC 4180 text: fields between delimiters, quoted fields hold delimiters, line breaks and doubled quotes.
// Leniently, a quote inside an unquoted field is a character, and text after a closing quote belongs to the
// field. Reads piece by piece: the file is never held whole. Blank lines are skipped.
class CsvReader {
public:
    // readMore gives the next piece of text, an empty one at the end.
    CsvReader(std::function<QString()> readMore, QChar delimiter);
    // A reader over text held whole.
    static CsvReader over(QString text, QChar delimiter);

    // False at the end. An unterminated quote throws ExchangeError naming the line it opened on.
    bool next(CsvRecord& record);

private:
    bool fill();

    std::function<QString()> m_readMore;
    QChar m_delimiter;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    qint64 m_line = 1;
};

// The delimiter most lines of the sample agree on: of ';', tab and ',', the one giving the same number of
// fields (more than one) on the most records; ties go to more fields, then to that order.
QChar detectDelimiter(const QString& sample, bool wholeFile);

} // namespace exchange
