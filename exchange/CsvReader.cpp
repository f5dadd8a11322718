/*
 * Splits CSV text, pulled in chunks from a callback, into records of cells, handling quoted cells,
 * doubled quotes and quoted line breaks; it also guesses a file's delimiter. next reads characters
 * from a buffer that fill refreshes only when the read position reaches its end, so a record may
 * span chunks. The input ends at the first empty chunk. Each record keeps its cells, its raw text
 * without the line end, and the line it began on. detectDelimiter parses a sample once per
 * candidate through over and picks the delimiter under which most records share one field count.
 */
#include "exchange/CsvReader.h"

#include "exchange/Subscriber.h"

#include <map>

namespace exchange {

namespace {
// Equals 1,048,576 characters; a record whose raw text grows past this is refused.
constexpr qsizetype kMaxRecordChars = 1 << 20;
}

CsvReader::CsvReader(std::function<QString()> readMore, QChar delimiter)
    : m_readMore(std::move(readMore))
    , m_delimiter(delimiter) {}

// Drops the consumed prefix before appending, so the buffer holds only unread text plus the new
// chunk. Once the source has returned an empty string, later calls return false without asking it
// again.
bool CsvReader::fill() {
    if (m_atEnd)
        return false;
    QString more = m_readMore();
    if (more.isEmpty()) {
        m_atEnd = true;
        return false;
    }
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    m_buffer += more;
    return true;
}

// Returns false only when input ends with nothing read. m_line advances at every line end, inside
// quotes too, so each record's line is where it began.
bool CsvReader::next(CsvRecord& record) {
    const QChar quote = QLatin1Char('"');
    for (;;) {
        record.cells.clear();
        record.text.clear();
        record.line = m_line;
        QString cell;
        bool quoted = false;    // inside quotes
        bool wasQuoted = false; // the cell began with a quote
        bool cellStarted = false;
        bool any = false;
        for (;;) {
            // At the end of input an open quote is an error. Otherwise the last record is returned
            // with its last cell, even when it has no line end.
            if (m_pos >= m_buffer.size() && !fill()) {
                if (quoted)
                    throw ExchangeError(
                        QStringLiteral("Строка %1: кавычка не закрыта до конца файла.").arg(record.line));
                if (!any && record.cells.isEmpty())
                    return false;
                record.cells << cell;
                return true;
            }
            const QChar c = m_buffer.at(m_pos++);
            any = true;
            // A quote left open, or a file without line ends, would otherwise be taken in whole.
            if (record.text.size() > kMaxRecordChars)
                throw ExchangeError(
                    QStringLiteral("Строка %1: запись длиннее миллиона знаков: кавычка не закрыта "
                                   "или это не CSV.")
                        .arg(record.line));
            if (quoted) {
                if (c == quote) {
                    // The quote may be the last character of a chunk, so the next chunk is fetched
                    // before looking ahead. Inside quotes, "" adds one quote to the cell and both
                    // quotes to the text.
                    if (m_pos >= m_buffer.size())
                        fill();
                    if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == quote) {
                        cell += quote;
                        record.text += quote;
                        ++m_pos;
                    } else {
                        quoted = false;
                    }
                    record.text += quote;
                    continue;
                }
                // A line break inside quotes stays in the cell; a CR followed by LF is kept as the
                // pair and counted as one line.
                if (c == QLatin1Char('\n') || (c == QLatin1Char('\r'))) {
                    // A line break inside quotes; CRLF counts once.
                    ++m_line;
                    if (c == QLatin1Char('\r')) {
                        if (m_pos >= m_buffer.size())
                            fill();
                        if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == QLatin1Char('\n')) {
                            ++m_pos;
                            cell += QStringLiteral("\r\n");
                            record.text += QStringLiteral("\r\n");
                            continue;
                        }
                    }
                }
                cell += c;
                record.text += c;
                continue;
            }
            // The delimiter ends a cell only outside quotes, and resets the quote state so the
            // next cell may open with a quote.
            if (c == m_delimiter) {
                record.cells << cell;
                cell.clear();
                cellStarted = false;
                wasQuoted = false;
                record.text += c;
                continue;
            }
            // The line end is not added to the text. CR, LF and CRLF each end one record, and a
            // lone CR at a chunk's end looks into the next chunk for its LF.
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r')) {
                    if (m_pos >= m_buffer.size())
                        fill();
                    if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == QLatin1Char('\n'))
                        ++m_pos;
                }
                ++m_line;
                break;
            }
            // Only a cell's first character opens quoting. A later quote in an unquoted cell, as
            // in a"b, is kept as text, and text after a closing quote is appended, so "a"b gives
            // ab.
            if (c == quote && !cellStarted && !wasQuoted) {
                quoted = true;
                wasQuoted = true;
                cellStarted = true;
                record.text += c;
                continue;
            }
            cellStarted = true;
            cell += c;
            record.text += c;
        }
        record.cells << cell;
        // A line holding one empty unquoted cell is skipped as blank, while a line holding only ""
        // yields one empty cell.
        if (record.cells.size() == 1 && record.cells.front().isEmpty() && !wasQuoted)
            continue; // a blank line
        return true;
    }
}

// The lambda hands out the whole text as one chunk, then an empty string, which ends the input.
CsvReader CsvReader::over(QString text, QChar delimiter) {
    return CsvReader(
        [text = std::move(text), given = false]() mutable {
            if (given)
                return QString();
            given = true;
            return text;
        },
        delimiter);
}

// Each candidate parses up to 100 records. Every field count of at least 2 scores by how many
// records share it; more agreement wins, then more fields, and in a full tie the earlier candidate
// stays. For example, ';' giving 3,3,3 beats ',' giving 2,4,2 by 3 to 2. If no candidate yields 2
// or more fields, ';' is returned.
QChar detectDelimiter(const QString& sample, bool wholeFile) {
    const QChar candidates[] = {QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char(',')};
    QChar best = candidates[0];
    int bestAgree = 0;
    qsizetype bestFields = 0;
    for (const QChar d : candidates) {
        CsvReader reader = CsvReader::over(sample, d);
        std::map<qsizetype, int> counts;
        std::vector<qsizetype> fields;
        try {
            CsvRecord record;
            while (fields.size() < 100 && reader.next(record))
                fields.push_back(record.cells.size());
        } catch (const ExchangeError&) {
            // A quote open at the end of the sample: judge by the records before it.
        }
        // Unless the sample is the whole file, its last record may be cut short, so it is dropped
        // when others remain.
        if (!wholeFile && fields.size() > 1)
            fields.pop_back(); // maybe cut by the sample's end
        for (const qsizetype n : fields)
            ++counts[n];
        for (const auto& [n, agree] : counts) {
            if (n < 2)
                continue;
            if (agree > bestAgree || (agree == bestAgree && n > bestFields)) {
                best = d;
                bestAgree = agree;
                bestFields = n;
            }
        }
    }
    return best;
}

} // namespace exchange
