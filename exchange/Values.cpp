/*
 * Brings imported cell text to the directory's rules and converts addresses. fitText takes a fast
 * path for trimmed plain text that fits. Anything else has its line spaces collapsed, is composed
 * to NFC, and is checked against StorableText and then against sizeOf(field); only the first
 * problem is reported, and the text is cut only when asked. fitFlag reads yes/no words as 1/0,
 * while splitAddress and joinAddress convert between one address string and street, house and
 * flat.
 */
#include "exchange/Values.h"

#include "dataset/StorableText.h"

#include <QRegularExpression>

namespace exchange {

namespace {

// Tab, CR, LF, VT, FF and the Unicode line and paragraph separators count; ordinary blanks do not.
bool isLineSpace(QChar c) {
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) ||
           c == QChar(0x0C) || c == QChar(0x2028) || c == QChar(0x2029);
}

// Runs of line breaks and tabs become one blank; the ends are trimmed.
QString blanksTrimmed(const QString& text) {
    // "a\r\n\tb" gives "a b"; runs of ordinary spaces inside the text stay as they are.
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isLineSpace(c)) {
            if (!inRun)
                out += QLatin1Char(' ');
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out.trimmed();
}

QString describe(QChar c) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
        return QStringLiteral("управляющий символ U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("символ «%1» (U+%2), которого нет в кодировке справочника")
        .arg(c)
        .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// Printable ASCII and the Russian letters: already composed, all storable. Most cells are only that.
bool isPlainRussian(const QString& text) {
    // Accepts ASCII 0x20–0x7E, U+0410–U+044F, Ё and ё; a tab or line break sends the text to the
    // full path.
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (!((c >= 0x20 && c < 0x7F) || (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451))
            return false;
    }
    return true;
}

} // namespace

// Plain text that fits after trimming skips collapsing and NFC, while plain text that is too long
// falls through so its length is reported. Text that is empty after trimming is a null value with
// no problem.
FittedText fitText(const QString& raw, Field field, bool cut) {
    FittedText out;
    if (isPlainRussian(raw)) {
        const QString text = raw.trimmed();
        if (text.isEmpty())
            return out;
        if (text.size() <= sizeOf(field)) {
            out.value = text;
            return out;
        }
    }
    const QString text = blanksTrimmed(raw).normalized(QString::NormalizationForm_C);
    if (text.isEmpty())
        return out;
    const int size = sizeOf(field);
    const QString storable = StorableText::storable(text);
    // Only the first unstorable character is reported, and it takes the place of a length problem.
    if (storable != text) {
        for (const QChar c : text) {
            if (!StorableText::isKept(c)) {
                out.problem = QStringLiteral("%1: %2").arg(captionOf(field), describe(c));
                break;
            }
        }
    } else if (text.size() > size) {
        out.problem = QStringLiteral("%1: %2 зн., в справочнике помещается %3")
                          .arg(captionOf(field))
                          .arg(text.size())
                          .arg(size);
    }
    if (out.problem.isEmpty()) {
        out.value = text;
        return out;
    }
    // Without cut, the value stays null beside the problem. With cut, wasCut is set even when the
    // fitted text trims to empty and the value stays null.
    if (cut) {
        const QString fitted = StorableText::storable(text, size).trimmed();
        out.wasCut = true;
        if (!fitted.isEmpty())
            out.value = fitted;
    }
    return out;
}

FittedFlag fitFlag(const QString& raw, Field field) {
    // The text is lowercased, so "ДА" matches; Latin x and Cyrillic х both give 1. Unlisted text
    // gives a problem that quotes it trimmed.
    const QString t = raw.trimmed().toLower();
    if (t.isEmpty())
        return {};
    static const QStringList yes = {QStringLiteral("1"),    QStringLiteral("да"),    QStringLiteral("+"),
                                    QStringLiteral("x"),    QStringLiteral("х"),     QStringLiteral("yes"),
                                    QStringLiteral("true"), QStringLiteral("истина")};
    static const QStringList no = {QStringLiteral("0"),  QStringLiteral("нет"),   QStringLiteral("-"),
                                   QStringLiteral("no"), QStringLiteral("false"), QStringLiteral("ложь")};
    if (yes.contains(t))
        return {1, {}};
    if (no.contains(t))
        return {0, {}};
    return {std::nullopt, QStringLiteral("%1: «%2» не 1 и не 0").arg(captionOf(field), raw.trimmed())};
}

std::optional<AddressParts> splitAddress(const QString& address) {
    static const QRegularExpression street(
        QStringLiteral(R"(^\s*(?:ул\.|ул\s|улица\s)\s*|[\s,]+(?:ул\.?|улица)\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString number = QStringLiteral(R"(([0-9][0-9\p{L}/]*))");
    // "…, д. 5, кв. 12" with the words; then "… 5-12", "… 5, 12", "… 5, кв. 12", "… 5".
    static const QRegularExpression withWords(
        QStringLiteral(R"(^(.*?)[\s,]+(?:д\.?|дом)\s*%1(?:[\s,]+(?:кв\.?|квартира)\s*%1)?[\s.,]*$)")
            .arg(number),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression bare(
        QStringLiteral(
            R"(^(.*?\p{L}.*?)[\s,]+%1(?:\s*[-,]\s*(?:кв\.?\s*)?%1|[\s,]+(?:кв\.?|квартира)\s*%1)?[\s.,]*$)")
            .arg(number),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The leading blank lets [\s,]+ before a house marker match at the start: "д. 5" gives an
    // empty street and house 5.
    const QString text = QLatin1Char(' ') + address.simplified();
    AddressParts parts;
    // Group 1 is the street, and each %1 adds one group. In withWords, 2 is the house and 3 the
    // flat; in bare, 3 is a flat after '-' or ',' and 4 a flat after кв or квартира. bare needs a
    // letter in the street, so "5 12" gives null.
    if (const auto m = withWords.match(text); m.hasMatch()) {
        parts = {m.captured(1), m.captured(2), m.captured(3)};
    } else if (const auto b = bare.match(text); b.hasMatch()) {
        parts = {b.captured(1), b.captured(2), b.hasCaptured(3) ? b.captured(3) : b.captured(4)};
        // "Мира, кв. 7": a flat without a house.
        static const QRegularExpression flatWord(QStringLiteral(R"([\s,]+(?:кв\.?|квартира)$)"),
                                                 QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::UseUnicodePropertiesOption);
        // bare first reads "Мира, кв. 7" as street "Мира, кв." and house 7; the marker is cut off
        // and 7 becomes the flat.
        if (const auto f = flatWord.match(parts.street); f.hasMatch() && parts.flat.isEmpty()) {
            parts.street.truncate(f.capturedStart());
            parts.flat = parts.house;
            parts.house.clear();
        }
    } else {
        return std::nullopt;
    }
    // Drops a leading ул., ул or улица and a trailing ул or улица, then trailing commas.
    parts.street = parts.street.remove(street).trimmed();
    while (parts.street.endsWith(QLatin1Char(',')))
        parts.street.chop(1);
    parts.street = parts.street.trimmed();
    return parts;
}

// Empty parts are left out; all empty gives an empty string.
QString joinAddress(const QString& street, const QString& house, const QString& flat) {
    QStringList parts;
    if (!street.isEmpty())
        parts << street;
    if (!house.isEmpty())
        parts << QStringLiteral("д. ") + house;
    if (!flat.isEmpty())
        parts << QStringLiteral("кв. ") + flat;
    return parts.join(QStringLiteral(", "));
}

} // namespace exchange
