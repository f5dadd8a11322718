/*
 * Converts between QString and Windows-1251 bytes, one character per byte, through the shared
 * table. Decoding turns the unassigned byte into U+FFFD, and encoding turns characters with no
 * byte into '?'.
 */
#include "dataset/Cp1251.h"

#include "dataset/Cp1251Bytes.h"

namespace Cp1251 {

QString decode(std::string_view bytes) {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (unsigned char b : bytes) {
        const char16_t c = charOf(b);
        *dst++ = QChar(c ? c : 0xFFFD);
    }
    return out;
}

std::string encode(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // Each UTF-16 unit is looked up alone, so a surrogate pair becomes two '?'.
    for (QChar c : text) {
        const int b = byteOf(c.unicode());
        out += static_cast<char>(static_cast<unsigned char>(b < 0 ? '?' : b));
    }
    return out;
}

bool canHold(QChar c) {
    return byteOf(c.unicode()) >= 0;
}

} // namespace Cp1251
