/*
 * Reads subscribers from the database into book entries and lays them out as a printed phone book,
 * either on a paged paint device or as a PDF file. readBookEntries reads one snapshot and decodes
 * the name, phone and address columns. paintPhoneBook sorts the entries with a Russian collation
 * and walks them once. Its local helpers share the current page count, column and vertical
 * position. writePhoneBookPdf runs that painting inside an A4 PDF writer over a save file, so
 * painting must end before the file is committed. Each long loop polls progress and throws
 * ExchangeError when it answers false.
 */
#include "exchange/PhoneBook.h"

#include "dataset/Cp1251.h"
#include "exchange/Subscriber.h"
#include "exchange/Values.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"

#include <QCollator>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace exchange {

namespace {

// The heading an entry goes under: its first letter, Ё with Е as dictionaries do.
QString headingOf(const BookEntry& e) {
    // Every nameless entry gets this same text, which differs from any single letter, so together
    // they get one heading of their own; sortForBook puts them last.
    if (e.name.isEmpty())
        return QStringLiteral("Без фамилии");
    // Only the first character counts, upper-cased, so "иванов" and "Иванов" share one heading.
    QChar c = e.name.at(0).toUpper();
    if (c == QChar(0x0401))
        c = QChar(0x0415);
    return QString(c);
}

// Each name is turned into a collation key once instead of being compared as a string in every
// comparison. The keys are sorted together with their original positions, and the entries are then
// moved into that order. Numeric mode puts "9" before "10" inside names. Progress is called with 0
// every 1024 names, only so that it can cancel.
void sortForBook(std::vector<BookEntry>& entries, const std::function<bool(qint64)>& progress) {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keys.emplace_back(collator.sortKey(entries[i].name), i);
        // (i & 1023) == 1023 holds at i = 1023, 2047, …, that is, after each full block of 1024
        // keys.
        if (progress && (i & 1023) == 1023 && !progress(0))
            throw ExchangeError(QStringLiteral("Печать отменена."));
    }
    // A stable sort keeps entries with equal keys in the order the query returned them.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const bool aEmpty = entries[a.second].name.isEmpty();
        const bool bEmpty = entries[b.second].name.isEmpty();
        if (aEmpty != bEmpty)
            return bEmpty; // entries without a name go last
        return a.first.compare(b.first) < 0;
    });
    std::vector<BookEntry> sorted;
    sorted.reserve(entries.size());
    // Moves the strings out of entries; the vector is replaced just below, so the moved-from
    // values are never read.
    for (const auto& k : keys)
        sorted.push_back(std::move(entries[k.second]));
    entries = std::move(sorted);
}

} // namespace

// Columns are matched by alias, not by position. For each of the six text fields, col holds the
// index of the select's column aliased with that field's table column name, or -1 when there is
// none. A select may therefore leave fields out, and they read as empty.
std::vector<BookEntry> readBookEntries(fb::Attachment& att, const std::string& select,
                                       const std::function<bool(qint64)>& progress) {
    fb::Transaction tr(att, {"read", "concurrency", "nowait"});
    fb::Statement st(att, tr, select);
    int col[kTextFields] = {-1, -1, -1, -1, -1, -1};
    for (std::size_t c = 0; c < st.columns().size(); ++c)
        for (int f = 0; f < kTextFields; ++f)
            if (st.columns()[c].alias == columnOf(textField(f)))
                col[f] = static_cast<int>(c);
    const auto text = [&](Field f) {
        const int c = col[index(f)];
        // A missing column and an SQL NULL both give an empty string.
        if (c < 0 || st.isNull(static_cast<unsigned>(c)))
            return QString();
        // Text comes from the database as Windows-1251 bytes; leading and trailing blanks are
        // dropped.
        return Cp1251::decode(st.getText(static_cast<unsigned>(c))).trimmed();
    };
    std::vector<BookEntry> entries;
    st.openCursor(tr);
    while (st.fetch()) {
        BookEntry e;
        e.name = text(Field::Name);
        e.phone = text(Field::Phone);
        // Street, house and flat are merged into the single address line printed under the name.
        e.address = joinAddress(text(Field::Street), text(Field::House), text(Field::Flat));
        entries.push_back(std::move(e));
        // Progress gets the row count at each multiple of 1024 (1024, 2048, …).
        if (progress && (entries.size() & 1023) == 0 && !progress(static_cast<qint64>(entries.size())))
            throw ExchangeError(QStringLiteral("Печать отменена."));
    }
    st.closeCursor();
    return entries;
}

// The first word stays whole. Each later word that starts with a capital, has more than one letter
// and contains no dot becomes its initial and a dot; other words are copied unchanged. Example:
// "Иванов  Иван Иванович" splits into [Иванов, Иван, Иванович] and gives "Иванов " + "И." + "И." =
// "Иванов И.И.". In "Петров И.И." the second word already has a dot and stays.
QString shortName(const QString& fullName) {
    const QStringList words = fullName.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With one word or none, only the whitespace is collapsed; an empty name stays empty.
    if (words.size() < 2)
        return fullName.simplified();
    QString out = words.front() + QLatin1Char(' ');
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w.contains(QLatin1Char('.')) || w.size() == 1 || !w.at(0).isUpper())
            out += w;
        else
            out += w.at(0) + QLatin1Char('.');
    }
    return out;
}

// entries is taken by value because it is sorted in place. Sizes are given in points and converted
// to device pixels through the vertical DPI. At 300 dpi, 9 pt is 9 * 300 / 72 = 37.5, rounded to
// 38 pixels.
int paintPhoneBook(QPainter& painter, QPagedPaintDevice& device, std::vector<BookEntry> entries,
                   const QDate& date, const std::function<bool(qint64)>& progress) {
    sortForBook(entries, progress);
    const qreal dpi = device.logicalDpiY();
    const auto points = [dpi](qreal pt) { return pt * dpi / 72.0; };
    const QRectF page(0, 0, device.width(), device.height());
    QFont entryFont(QStringLiteral("DejaVu Sans"));
    entryFont.setPixelSize(qRound(points(9)));
    QFont addressFont = entryFont;
    addressFont.setPixelSize(qRound(points(7.5)));
    QFont headingFont = entryFont;
    headingFont.setPixelSize(qRound(points(13)));
    headingFont.setBold(true);
    QFont titleFont = entryFont;
    titleFont.setPixelSize(qRound(points(11)));
    titleFont.setBold(true);
    const QFontMetricsF entryMetrics(entryFont, &device);
    const QFontMetricsF addressMetrics(addressFont, &device);
    const QFontMetricsF headingMetrics(headingFont, &device);
    const QFontMetricsF titleMetrics(titleFont, &device);

    const qreal gap = points(18);
    // The entry area starts two title lines down, below the title and the rule drawn at 1.3 title
    // lines.
    const qreal top = titleMetrics.height() * 2;
    // The area ends two entry lines above the page edge; the page number is drawn half a line
    // below this bottom.
    const qreal bottom = page.height() - entryMetrics.height() * 2;
    const qreal columnWidth = (page.width() - gap) / 2;
    const QString title =
        QStringLiteral("Телефонный справочник на %1").arg(date.toString(QStringLiteral("dd.MM.yyyy")));

    int pages = 0;
    int column = 0;
    qreal y = top;
    // newPage is called only from the second page on, because the device already has its first
    // page. The page number is known at this point, so it is drawn together with the title. The
    // helper then resets to the top of the left column.
    const auto startPage = [&] {
        if (pages > 0)
            device.newPage();
        ++pages;
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, page.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         title);
        painter.drawLine(QPointF(0, titleMetrics.height() * 1.3),
                         QPointF(page.width(), titleMetrics.height() * 1.3));
        painter.setFont(entryFont);
        painter.drawText(QRectF(0, bottom + entryMetrics.height() * 0.5, page.width(), entryMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Страница %1").arg(pages));
        column = 0;
        y = top;
    };
    // Room for `height` in the column, else the next column or page.
    const auto room = [&](qreal height) {
        if (y + height <= bottom)
            return;
        // When the left column is full, layout moves to the right column of the same page; when
        // the right column is full, it moves to a new page.
        if (column == 0) {
            column = 1;
            y = top;
        } else {
            startPage();
        }
    };
    // The first page is started before any entry, so an empty list still gives one page with title
    // and number, and the function returns 1.
    startPage();
    const qreal entryHeight = entryMetrics.height();
    const qreal addressHeight = addressMetrics.height();
    QString heading;
    qint64 done = 0;
    for (const BookEntry& e : entries) {
        const bool hasAddress = !e.address.isEmpty();
        // Entry height: the name line, an address line only when there is an address, and 2 pt of
        // spacing.
        const qreal height = entryHeight + (hasAddress ? addressHeight : 0) + points(2);
        const QString h = headingOf(e);
        // A heading is drawn whenever the first letter differs from the previous entry's.
        if (h != heading) {
            heading = h;
            // A heading never stands alone at the foot of a column.
            room(headingMetrics.height() * 1.4 + height);
            painter.setFont(headingFont);
            // 0 for the left column, columnWidth + gap for the right one. It is computed after
            // room(), which may have switched columns.
            const qreal hx = column * (columnWidth + gap);
            painter.drawText(
                QRectF(hx, y + headingMetrics.height() * 0.2, columnWidth, headingMetrics.height()),
                Qt::AlignLeft | Qt::AlignTop, h);
            y += headingMetrics.height() * 1.4;
        } else {
            room(height);
        }
        const qreal ex = column * (columnWidth + gap);
        painter.setFont(entryFont);
        // The name may take at most 70% of the column, which leaves room for the phone; a longer
        // name is cut with an ellipsis.
        const QString name = entryMetrics.elidedText(shortName(e.name), Qt::ElideRight, columnWidth * 0.7);
        const qreal nameWidth = entryMetrics.horizontalAdvance(name);
        const qreal phoneWidth = entryMetrics.horizontalAdvance(e.phone);
        // The dot leader fills what remains after the name, the phone and two spaces. Example:
        // column 900 px, name 400, phone 200, spaces 40, dot 10 gives 26 dots. A negative
        // remainder gives none.
        const qreal dotsRoom =
            columnWidth - nameWidth - phoneWidth - entryMetrics.horizontalAdvance(QStringLiteral("  "));
        const qreal dotWidth = entryMetrics.horizontalAdvance(QLatin1Char('.'));
        const int dots = dotWidth > 0 ? std::max(0, static_cast<int>(dotsRoom / dotWidth)) : 0;
        // The baseline sits at y + ascent, so the top of the line is at y.
        painter.drawText(QPointF(ex, y + entryMetrics.ascent()),
                         name + QLatin1Char(' ') + QString(dots, QLatin1Char('.')));
        // The phone is right-aligned to the column's right edge.
        painter.drawText(QPointF(ex + columnWidth - phoneWidth, y + entryMetrics.ascent()), e.phone);
        y += entryHeight;
        if (hasAddress) {
            painter.setFont(addressFont);
            // The address is indented by 10 pt and cut to fit the rest of the column.
            const QString address =
                addressMetrics.elidedText(e.address, Qt::ElideRight, columnWidth - points(10));
            painter.drawText(QPointF(ex + points(10), y + addressMetrics.ascent()), address);
            y += addressHeight;
        }
        y += points(2);
        // Progress gets the count of entries laid out every 64 entries.
        if (progress && (++done & 63) == 0 && !progress(done))
            throw ExchangeError(QStringLiteral("Печать отменена."));
    }
    return pages;
}

int writePhoneBookPdf(const QString& path, std::vector<BookEntry> entries, const QDate& date,
                      const std::function<bool(qint64)>& progress) {
    // The file appears only when the book is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExchangeError(QStringLiteral("Файл «%1» не записывается: %2").arg(path, file.errorString()));
    int pages = 0;
    {
        // The writer and the painter live in this block, so the painter has ended and the writer
        // is destroyed before the file is committed.
        QPdfWriter writer(&file);
        // At 300 dpi, points() in paintPhoneBook gives 300/72 pixels per point.
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Телефонный справочник"));
        writer.setCreator(QStringLiteral("tb_zarvik"));
        QPainter painter;
        // Throwing here leaves the save file uncommitted, so nothing is written at path.
        if (!painter.begin(&writer))
            throw ExchangeError(QStringLiteral("Файл «%1» не записывается.").arg(path));
        pages = paintPhoneBook(painter, writer, std::move(entries), date, progress);
        painter.end();
    }
    // commit puts the finished file at path; on failure the earlier content of path is left as it
    // was.
    if (!file.commit())
        throw ExchangeError(QStringLiteral("Ошибка записи в файл «%1»: %2").arg(path, file.errorString()));
    return pages;
}

} // namespace exchange
