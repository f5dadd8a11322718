#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace fb {
class Attachment;
}

namespace exchange {

struct BookEntry {
    QString name;
    QString phone;
    QString address;
};

// The subscribers of `select` for the book, in one snapshot. progress gets the rows read now and then; false
// stops (ExchangeError).
std::vector<BookEntry> readBookEntries(fb::Attachment& attachment, const std::string& select,
                                       const std::function<bool(qint64)>& progress = {});

// "Иванов Иван Иванович" as the book prints it: "Иванов И.И.".
QString shortName(const QString& fullName);

// The printed phone book: sorted by name, a heading for each first letter, two columns per page, each entry
// "Фамилия И.О. ..... 12345" with the address under it, a title line with the date and page numbers. Paints
// on a device already begun by painter; progress gets the entries laid out; false stops (ExchangeError).
// Returns the pages.
int paintPhoneBook(QPainter& painter, QPagedPaintDevice& device, std::vector<BookEntry> entries,
                   const QDate& date, const std::function<bool(qint64)>& progress = {});

// The book as a PDF file (A4). Needs a QGuiApplication.
int writePhoneBookPdf(const QString& path, std::vector<BookEntry> entries, const QDate& date,
                      const std::function<bool(qint64)>& progress = {});

} // namespace exchange
