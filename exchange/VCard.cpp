/*
 * Turns a stream of vCards, handed over in pieces by a callback, into one SourceRecord per card,
 * and writes a Subscriber back as a vCard 3.0. readLine buffers the pieces and gives out lines
 * without their CR, with room for one line read ahead. next skips to BEGIN:VCARD, joins folded and
 * soft-broken lines, splits each property header with parseProperty, decodes the value by its
 * encoding and charset, and fills the record's fields, keeping the card's raw lines in
 * record.text. writeVCard escapes values with escapedText and folds lines with appendFolded;
 * looksLikeVCard checks how a file starts.
 */
#include "exchange/VCard.h"

#include "exchange/Values.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace exchange {

namespace {

// 64 << 20 is 67108864 bytes; next throws once one card's raw text grows past it.
constexpr std::size_t kMaxCardBytes = 64u << 20; // a photo included

// Works byte by byte; the cast to unsigned char keeps bytes above 0x7F out of the negative range
// that toupper does not accept.
std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes quoted-printable: "=41" gives the byte 4*16+1 = 65, 'A'. An '=' counts as an escape only
// with two hex digits after it. One left as the last byte is a soft break and is dropped, and any
// other '=', as in "=G1", is copied.
std::string quotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '=' && i + 1 == s.size()) {
            // a soft break left at the very end
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at unescaped separators and resolves the escapes of vCard text.
QStringList splitEscaped(const QString& text, QChar separator) {
    // A backslash takes the next character literally, except that n or N gives a line break, so
    // "a\;b;c" split at ';' gives "a;b" and "c". The last part is always appended, so empty text
    // gives one empty part.
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text.at(++i);
            part += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
        } else if (c == separator) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// With QChar() as separator the text splits only at U+0000, and the empty join drops those
// characters.
QString unescaped(const QString& text) {
    return splitEscaped(text, QChar()).join(QString());
}

struct Property {
    std::string name;
    std::string encoding; // QUOTED-PRINTABLE, B, BASE64
    std::string charset;
    std::string valueType;
    std::string rawValue;
};

// The first ':' outside double quotes ends the header, so quoted parameters may hold colons;
// without one the Property stays empty. The header splits at ';'. The first part is the name, with
// any group before its last dot dropped ("item1.TEL" gives "TEL"). KEY=VALUE parts lose their
// quotes, and bare QUOTED-PRINTABLE, BASE64 or B set the encoding.
Property parseProperty(const std::string& line) {
    Property p;
    bool inQuotes = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            inQuotes = !inQuotes;
        else if (line[i] == ':' && !inQuotes) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos)
        return p;
    p.rawValue = line.substr(colon + 1);
    const std::string head = line.substr(0, colon);
    std::size_t start = 0;
    bool first = true;
    // The <= gives a header ending in ';' a last, empty part; after the final part, start is size
    // + 1.
    while (start <= head.size()) {
        std::size_t end = head.find(';', start);
        if (end == std::string::npos)
            end = head.size();
        const std::string part = trimmed(std::string_view(head).substr(start, end - start));
        if (first) {
            const std::size_t dot = part.rfind('.');
            p.name = upper(dot == std::string::npos ? part : part.substr(dot + 1));
            first = false;
        } else if (const std::size_t eq = part.find('='); eq != std::string::npos) {
            const std::string key = upper(trimmed(part.substr(0, eq)));
            std::string value = trimmed(part.substr(eq + 1));
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            if (key == "ENCODING")
                p.encoding = upper(value);
            else if (key == "CHARSET")
                p.charset = value;
            else if (key == "VALUE")
                p.valueType = upper(value);
        } else {
            const std::string bare = upper(part);
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "B")
                p.encoding = bare;
        }
        start = end + 1;
    }
    return p;
}

bool isJpeg(const QByteArray& bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// Backslash, comma and semicolon get a backslash, and a line break becomes the two characters \n:
// the escapes that splitEscaped resolves.
QString escapedText(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
            continue;
        }
        out += c;
    }
    return out;
}

// Lines longer than 75 bytes go on in lines that start with a blank; a character's bytes stay together.
void appendFolded(std::string& out, const std::string& line) {
    // Up to 75 bytes go on the first line and 74 after each continuation's blank. A cut on a UTF-8
    // continuation byte (10xxxxxx) moves back to its character's first byte. For example, 80 ASCII
    // bytes give 75 bytes, CRLF, a blank and the last 5.
    std::size_t pos = 0;
    std::size_t room = 75;
    while (line.size() - pos > room) {
        std::size_t cut = pos + room;
        while (cut > pos && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line, pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = 74;
    }
    out.append(line, pos, std::string::npos);
    out += "\r\n";
}

} // namespace

VCardReader::VCardReader(std::function<std::string()> readMore, Encoding encoding)
    : m_readMore(std::move(readMore))
    , m_encoding(encoding) {}

// The line that next read ahead comes first and is counted only now. Otherwise, with no '\n'
// buffered after m_pos, the consumed bytes are erased and m_readMore's next piece is appended.
// Once a piece is empty, m_readMore is not called again and an unterminated tail becomes the last
// line. A trailing CR is stripped, so CRLF and LF read alike.
bool VCardReader::readLine(std::string& line) {
    if (m_hasPending) {
        line = std::move(m_pending);
        m_hasPending = false;
        ++m_line;
        return true;
    }
    for (;;) {
        const std::size_t nl = m_buffer.find('\n', m_pos);
        if (nl != std::string::npos) {
            line.assign(m_buffer, m_pos, nl - m_pos);
            m_pos = nl + 1;
            break;
        }
        if (!m_atEnd) {
            std::string more = m_readMore();
            if (more.empty()) {
                m_atEnd = true;
            } else {
                m_buffer.erase(0, m_pos);
                m_pos = 0;
                m_buffer += more;
            }
            continue;
        }
        if (m_pos >= m_buffer.size())
            return false;
        line.assign(m_buffer, m_pos, std::string::npos);
        m_pos = m_buffer.size();
        break;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    ++m_line;
    return true;
}

// Lines before BEGIN:VCARD, matched in any case and trimmed, are skipped, and a stream ending
// there gives false. record.line holds that line's number for messages.
bool VCardReader::next(SourceRecord& record) {
    record = SourceRecord();
    std::string line;
    for (;;) {
        if (!readLine(line))
            return false;
        if (upper(trimmed(line)) == "BEGIN:VCARD")
            break;
    }
    record.line = m_line;
    std::string text = line + "\n";
    QString fullName;
    QString nJoined;
    bool telSeen = false;
    for (;;) {
        if (!readLine(line))
            throw ExchangeError(QStringLiteral("Строка %1: карточка без END:VCARD.").arg(record.line));
        text += line + "\n";
        if (text.size() > kMaxCardBytes)
            throw ExchangeError(QStringLiteral("Строка %1: карточка больше 64 МБ.").arg(record.line));
        // Unfolding: a line starting with a blank goes on the one before; a quoted-printable line ending in
        // "=" goes on in the next.
        std::string next;
        for (;;) {
            // QUOTED-PRINTABLE anywhere in the header, as ENCODING= or bare, lets a final '=' join
            // the next line.
            const bool qp =
                upper(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
            if (!readLine(next))
                break;
            if (!next.empty() && (next[0] == ' ' || next[0] == '\t')) {
                text += next + "\n";
                line += next.substr(1);
            } else if (qp && !line.empty() && line.back() == '=') {
                text += next + "\n";
                line.pop_back();
                line += next;
            } else {
                m_pending = std::move(next);
                m_hasPending = true;
                --m_line; // counted again when taken
                break;
            }
        }
        const Property p = parseProperty(line);
        // If the stream ended while unfolding, this line still stands; unless it is END, the next
        // readLine fails and the card throws.
        if (p.name == "END")
            break;
        if (p.name.empty())
            continue;
        // The photo skips text decoding. Its bytes come from a data: address whose part before the
        // comma names base64, or from ENCODING=B or BASE64. Anything else leaves them empty, so
        // isJpeg fails and a problem is recorded instead.
        if (p.name == "PHOTO") {
            QByteArray bytes;
            const std::string value = trimmed(p.rawValue);
            if (value.rfind("data:", 0) == 0) {
                const std::size_t comma = value.find(',');
                if (comma != std::string::npos && value.substr(0, comma).find("base64") != std::string::npos)
                    bytes = QByteArray::fromBase64(QByteArray::fromStdString(value.substr(comma + 1)));
            } else if (p.encoding == "B" || p.encoding == "BASE64") {
                bytes = QByteArray::fromBase64(QByteArray::fromStdString(value));
            }
            if (isJpeg(bytes))
                record.photo = bytes;
            else
                record.problems << QStringLiteral("Фото: не картинка JPEG в самой карточке");
            continue;
        }
        // Quoted-printable is undone before charset decoding, and a CHARSET= that encodingFromName
        // does not know keeps the reader's default.
        const std::string bytes = p.encoding == "QUOTED-PRINTABLE" ? quotedPrintable(p.rawValue) : p.rawValue;
        Encoding encoding = m_encoding;
        if (!p.charset.empty()) {
            if (const auto e = encodingFromName(QString::fromStdString(p.charset)))
                encoding = *e;
        }
        const QString value = decodeText(bytes, encoding);
        if (p.name == "FN") {
            fullName = unescaped(value);
        } else if (p.name == "N") {
            // Takes the first three components, trimmed, with empty ones skipped: "A;B;;;" gives
            // "A B".
            const QStringList parts = splitEscaped(value, QLatin1Char(';'));
            QStringList names;
            for (int i = 0; i < std::min<qsizetype>(3, parts.size()); ++i)
                if (!parts[i].trimmed().isEmpty())
                    names << parts[i].trimmed();
            nJoined = names.join(QLatin1Char(' '));
        } else if (p.name == "TEL" && !telSeen) {
            QString tel = unescaped(value).trimmed();
            if (tel.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive))
                tel = tel.mid(4);
            record.value(Field::Phone) = tel;
            telSeen = true;
        } else if (p.name == "ADR" && !record.value(Field::Address)) {
            const QStringList parts = splitEscaped(value, QLatin1Char(';'));
            if (parts.size() > 2 && !parts[2].trimmed().isEmpty())
                record.value(Field::Address) = parts[2];
        } else if (p.name == "NOTE") {
            record.value(Field::Notes) = unescaped(value);
        } else if (p.name == "CATEGORIES") {
            for (int g = 0; g < kGroups; ++g)
                record.value(groupField(g)) = QStringLiteral("0");
            for (const QString& category : splitEscaped(value, QLatin1Char(','))) {
                const auto field = fieldOfHeader(category);
                if (field && index(*field) >= kTextFields && index(*field) < kTextFields + kGroups)
                    record.value(*field) = QStringLiteral("1");
            }
        }
    }
    // FN is used when it is set and N is missing or equals it after simplifying blanks; otherwise
    // the joined N is used. FN "Dr. A B" with N "A;B" gives "A B".
    if (!fullName.trimmed().isEmpty() && (nJoined.isEmpty() || fullName.simplified() == nJoined))
        record.value(Field::Name) = fullName;
    else if (!nJoined.isEmpty())
        record.value(Field::Name) = nJoined;
    record.text = decodeText(text, m_encoding);
    return true;
}

// The name splits at its first blank, so "A B C" gives N:A;B C;;; and ADR carries joinAddress's
// text as component 2, where next reads it. TEL, NOTE, CATEGORIES and PHOTO appear only when set.
// toStdString gives UTF-8.
std::string writeVCard(const Subscriber& s) {
    const auto text = [&](Field f) { return s.text(f).value_or(QString()); };
    std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const QString name = text(Field::Name);
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    const QString family = blank < 0 ? name : name.left(blank);
    const QString rest = blank < 0 ? QString() : name.mid(blank + 1);
    appendFolded(out,
                 "N:" + escapedText(family).toStdString() + ";" + escapedText(rest).toStdString() + ";;;");
    appendFolded(out, "FN:" + escapedText(name).toStdString());
    if (s.text(Field::Phone))
        appendFolded(out, "TEL:" + escapedText(text(Field::Phone)).toStdString());
    const QString address = joinAddress(text(Field::Street), text(Field::House), text(Field::Flat));
    if (!address.isEmpty())
        appendFolded(out, "ADR:;;" + escapedText(address).toStdString() + ";;;;");
    if (s.text(Field::Notes))
        appendFolded(out, "NOTE:" + escapedText(text(Field::Notes)).toStdString());
    QStringList categories;
    for (int g = 0; g < kGroups; ++g)
        if (s.groups[static_cast<std::size_t>(g)].value_or(0) != 0)
            categories << escapedText(captionOf(groupField(g)));
    if (!categories.isEmpty())
        appendFolded(out, "CATEGORIES:" + categories.join(QLatin1Char(',')).toStdString());
    if (s.photo)
        appendFolded(out, "PHOTO;ENCODING=b;TYPE=JPEG:" + s.photo->toBase64().toStdString());
    out += "END:VCARD\r\n";
    return out;
}

// Skips leading whitespace and compares the next 11 characters, the length of BEGIN:VCARD,
// ignoring case; fewer left means no match.
bool looksLikeVCard(std::string_view start) {
    std::size_t i = 0;
    while (i < start.size() && std::isspace(static_cast<unsigned char>(start[i])))
        ++i;
    return upper(start.substr(i, 11)) == "BEGIN:VCARD";
}

} // namespace exchange
