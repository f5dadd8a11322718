#include "tools/DirectoryPrinter.h"

#include "dataset/Cp1251.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace tools {

namespace {

enum Col : unsigned { Pid, Phone, Name, Street, House, Flat, Notes, Drugi, Rabota, Rodichi, Ucheba, Foto };

const char* const kGroupNames[] = {"друзья", "работа", "родные", "учёба"};

class TextTable {
public:
    explicit TextTable(QStringList header) { m_rows.push_back(std::move(header)); }
    void add(QStringList row) { m_rows.push_back(std::move(row)); }

    void write(std::ostream& out) const {
        std::vector<qsizetype> widths(static_cast<std::size_t>(m_rows.front().size()), 0);
        for (const auto& row : m_rows)
            for (qsizetype c = 0; c < row.size(); ++c)
                widths[static_cast<std::size_t>(c)] =
                    std::max(widths[static_cast<std::size_t>(c)], row[c].size());
        writeRow(out, m_rows.front(), widths);
        QStringList rule;
        for (qsizetype w : widths)
            rule << QString(w, QLatin1Char('-'));
        writeRow(out, rule, widths);
        for (std::size_t r = 1; r < m_rows.size(); ++r)
            writeRow(out, m_rows[r], widths);
    }

private:
    // Widths count characters, not UTF-8 bytes, so Cyrillic columns line up.
    static void writeRow(std::ostream& out, const QStringList& row, const std::vector<qsizetype>& widths) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            line += row[c].leftJustified(widths[static_cast<std::size_t>(c)]);
        }
        out << line.trimmed().toUtf8().toStdString() << '\n';
    }

    std::vector<QStringList> m_rows;
};

QString textOf(const fb::Statement& st, unsigned col) {
    return st.isNull(col) ? QString() : Cp1251::decode(st.getText(col)).trimmed();
}

QString groupsOf(const fb::Statement& st) {
    QStringList names;
    for (unsigned g = 0; g < 4; ++g) {
        if (!st.isNull(Drugi + g) && st.getInt(Drugi + g) != 0)
            names << QString::fromUtf8(kGroupNames[g]);
    }
    return names.join(QLatin1Char(','));
}

} // namespace

void printDirectory(fb::Attachment& att, std::ostream& out) {
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    fb::Statement st(
        att, tr,
        "SELECT PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, "
        "UCHEBA, FOTO FROM TSPR ORDER BY FIO, PID");
    TextTable table({QStringLiteral("PID"), QString::fromUtf8("Телефон"), QString::fromUtf8("Ф.И.О."),
                     QString::fromUtf8("Улица"), QString::fromUtf8("Дом"), QString::fromUtf8("Кв."),
                     QString::fromUtf8("Пометки"), QString::fromUtf8("Группы"),
                     QString::fromUtf8("Фото, байт")});
    int count = 0;
    st.openCursor(tr);
    while (st.fetch()) {
        // Photos are few and small: reading one whole is the simplest way to its size.
        const QString photo =
            st.isNull(Foto) ? QString() : QString::number(fb::readBlob(att, tr, st.getBlobId(Foto)).size());
        table.add({QString::number(st.getInt(Pid)), textOf(st, Phone), textOf(st, Name), textOf(st, Street),
                   textOf(st, House), textOf(st, Flat), textOf(st, Notes), groupsOf(st), photo});
        ++count;
    }
    table.write(out);
    out << count << (count == 1 ? " subscriber" : " subscribers") << '\n';
}

} // namespace tools
