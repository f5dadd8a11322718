/*
 * Prints every subscriber as a plain text table. printDirectory reads TSPR in one snapshot ordered
 * by name and key. It turns each row into UTF-8 cells (trimmed text, group names, photo size) and
 * hands them to TextTable. TextTable measures each column in characters and writes the header, a
 * dashed rule and the rows, padding cells so the columns line up.
 */
#include "tools/DirectoryPrinter.h"

#include "dataset/Cp1251Bytes.h"
#include "fbclient/FbAttachment.h"
#include "fbclient/FbBlob.h"
#include "fbclient/FbStatement.h"
#include "fbclient/FbTransaction.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tools {

namespace {

// Positions of the SELECT's columns in printDirectory, so the order must match that column list;
// the four group flags must stay adjacent from Drugi on, because groupsOf reads them as Drugi + g.
enum Col : unsigned { Pid, Phone, Name, Street, House, Flat, Notes, Drugi, Rabota, Rodichi, Ucheba, Foto };

// One name per flag column, in the order DRUGI, RABOTA, RODICHI, UCHEBA.
const char* const kGroupNames[] = {"друзья", "работа", "родные", "учёба"};

using Row = std::vector<std::string>; // UTF-8 cells

// Widths count characters, not UTF-8 bytes, so Cyrillic columns line up.
std::size_t charactersIn(std::string_view utf8) {
    // Each UTF-8 character has exactly one byte that is not a continuation byte (10xxxxxx), so
    // counting those bytes counts characters: "Дом" is 6 bytes and 3 characters.
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

class TextTable {
public:
    explicit TextTable(Row header) { m_rows.push_back(std::move(header)); }
    void add(Row row) { m_rows.push_back(std::move(row)); }

    void write(std::ostream& out) const {
        // The header's cell count sets the number of columns; each width is the widest cell in
        // that column, header included.
        std::vector<std::size_t> widths(m_rows.front().size(), 0);
        for (const auto& row : m_rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], charactersIn(row[c]));
        writeRow(out, m_rows.front(), widths);
        Row rule;
        for (std::size_t w : widths)
            rule.push_back(std::string(w, '-'));
        writeRow(out, rule, widths);
        for (std::size_t r = 1; r < m_rows.size(); ++r)
            writeRow(out, m_rows[r], widths);
    }

private:
    static void writeRow(std::ostream& out, const Row& row, const std::vector<std::size_t>& widths) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += "  ";
            line += row[c];
            // Pads the cell to its column's width; min() keeps the subtraction from wrapping if a
            // cell is wider.
            line.append(widths[c] - std::min(widths[c], charactersIn(row[c])), ' ');
        }
        // Padding after the last cells is cut; a line of blanks only becomes empty, because npos +
        // 1 wraps to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }

    std::vector<Row> m_rows;
};

// Stored text without the blanks around it (the no-break space 0xA0 counts as one).
std::string textOf(const fb::Statement& st, unsigned col) {
    if (st.isNull(col))
        return {};
    const std::string_view bytes = st.getText(col);
    const char* const blanks = " \t\n\v\f\r\xA0";
    const auto first = bytes.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // Trimming works on the stored CP1251 bytes, where the no-break space is the single byte 0xA0;
    // only the kept part is converted.
    return Cp1251::toUtf8(bytes.substr(first, bytes.find_last_not_of(blanks) - first + 1));
}

std::string groupsOf(const fb::Statement& st) {
    std::string names;
    for (unsigned g = 0; g < 4; ++g) {
        // A NULL flag counts as not in the group, just like 0; the names are joined by commas
        // without spaces.
        if (st.isNull(Drugi + g) || st.getInt(Drugi + g) == 0)
            continue;
        if (!names.empty())
            names += ',';
        names += kGroupNames[g];
    }
    return names;
}

} // namespace

void printDirectory(fb::Attachment& att, std::ostream& out) {
    // A concurrency transaction reads one snapshot, so the rows and the final count agree even
    // while others write.
    fb::Transaction tr(att, {"read", "nowait", "concurrency"});
    // PID after FIO gives people with the same name a fixed order.
    fb::Statement st(
        att, tr,
        "SELECT PID, N_TELEFONA, FIO, ULICA, N_DOMA, N_KVARTIRI, POMETKI, DRUGI, RABOTA, RODICHI, "
        "UCHEBA, FOTO FROM TSPR ORDER BY FIO, PID");
    TextTable table({"PID", "Телефон", "Ф.И.О.", "Улица", "Дом", "Кв.", "Пометки", "Группы", "Фото, байт"});
    int count = 0;
    st.openCursor(tr);
    while (st.fetch()) {
        // Photos are few and small: reading one whole is the simplest way to its size.
        const std::string photo = st.isNull(Foto)
                                      ? std::string()
                                      : std::to_string(fb::readBlob(att, tr, st.getBlobId(Foto)).size());
        table.add({std::to_string(st.getInt(Pid)), textOf(st, Phone), textOf(st, Name), textOf(st, Street),
                   textOf(st, House), textOf(st, Flat), textOf(st, Notes), groupsOf(st), photo});
        ++count;
    }
    table.write(out);
    out << count << (count == 1 ? " subscriber" : " subscribers") << '\n';
}

} // namespace tools
