/*
 * Detects and decodes the encodings of import files. detectEncoding checks for a byte-order mark,
 * then for strict UTF-8 validity. Failing both, it decodes the sample in each single-byte Cyrillic
 * encoding and keeps the one that russianLikeness scores highest. TextDecoder maps single-byte
 * encodings byte by byte, with no state kept between pieces. For UTF-8 and UTF-16 it uses a
 * QStringDecoder, which keeps a partial character for the next call.
 */
#include "exchange/TextEncoding.h"

#include "dataset/Cp1251.h"

#include <array>
#include <cmath>

namespace exchange {

namespace {

// Only the upper half is tabled; decodeTable passes bytes below 0x80 straight through as ASCII.
const std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

const std::array<char16_t, 128> kKoi8r = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580, 0x2584,
    0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248, 0x2264, 0x2265,
    0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555,
    0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E, 0x255F, 0x2560, 0x2561, 0x0401,
    0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9, 0x044E,
    0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C,
    0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437,
    0x0448, 0x044D, 0x0449, 0x0447, 0x044A, 0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422,
    0x0423, 0x0416, 0x0412, 0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

QString decodeTable(std::string_view bytes, const std::array<char16_t, 128>& high) {
    // Each byte gives exactly one UTF-16 unit, so the output has the input's length and is filled
    // in place.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *p++ = QChar(b < 0x80 ? char16_t(b) : high[b - 0x80]);
    }
    return out;
}

// Percent of each letter а..я in Russian text, then ё.
const std::array<double, 33> kLetterPercent = {
    8.01, 1.59, 4.54, 1.70, 2.98, 8.45, 0.94, 1.65, 7.35, 1.21, 3.49, 4.40, 3.21, 6.70, 10.97, 2.81, 4.73,
    5.47, 6.26, 2.62, 0.26, 0.97, 0.48, 1.44, 0.73, 0.36, 0.04, 1.90, 1.74, 0.32, 0.64, 2.01,  0.04,
};

// Index into kLetterPercent: а..я give 0..31, ё gives 32, and anything else gives -1.
int letterIndex(char16_t lower) {
    if (lower >= 0x0430 && lower <= 0x044F)
        return lower - 0x0430;
    if (lower == 0x0451)
        return 32;
    return -1;
}

bool isCyrillicLetter(char16_t c) {
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

bool isCyrillicUpper(char16_t c) {
    return (c >= 0x0410 && c <= 0x042F) || c == 0x0401;
}

// A valid UTF-8 sequence throughout; an unfinished one at the end counts as valid when more may follow.
bool isValidUtf8(std::string_view s, bool wholeFile) {
    // Lead bytes C2..DF, E0..EF and F0..F4 start sequences of 2, 3 and 4 bytes. Any other byte at
    // or above 0x80 in lead position fails, including C0, C1 and stray continuation bytes. After
    // decoding, the check also rejects overlong forms below min, values above 0x10FFFF and
    // surrogates. For example, E0 80 80 decodes to 0, which is below 0x800, so it fails.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // Payload bits of the lead byte: 0x3F >> 1 = 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        unsigned code = b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            // A sequence cut off by the end of the data is accepted for a sample taken from a
            // longer file, and rejected when the sample is the whole file.
            if (i + k >= s.size())
                return !wholeFile;
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (c & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

} // namespace

QString encodingName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case Encoding::Utf16Le:
        return QStringLiteral("UTF-16LE");
    case Encoding::Utf16Be:
        return QStringLiteral("UTF-16BE");
    case Encoding::Windows1251:
        return QStringLiteral("Windows-1251");
    case Encoding::Cp866:
        return QStringLiteral("CP866");
    case Encoding::Koi8r:
        return QStringLiteral("KOI8-R");
    }
    return {};
}

// Dashes, underscores, case and surrounding blanks are ignored, so "UTF-8", "utf_8" and " Utf8 "
// all match. "utf16" alone means little-endian.
std::optional<Encoding> encodingFromName(const QString& name) {
    QString n = name.trimmed().toLower();
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('_'));
    if (n == u"utf8")
        return Encoding::Utf8;
    if (n == u"utf16le" || n == u"utf16")
        return Encoding::Utf16Le;
    if (n == u"utf16be")
        return Encoding::Utf16Be;
    if (n == u"windows1251" || n == u"cp1251" || n == u"1251" || n == u"win1251")
        return Encoding::Windows1251;
    if (n == u"cp866" || n == u"ibm866" || n == u"866" || n == u"dos")
        return Encoding::Cp866;
    if (n == u"koi8r" || n == u"koi8")
        return Encoding::Koi8r;
    return std::nullopt;
}

// Each Cyrillic letter adds the log of its percentage plus 0.01, so common letters add a little
// and rare ones subtract. For example, о adds log(10.98) ≈ 2.40, while ъ adds log(0.05) ≈ -3.0.
// Other characters at or above 0x80, apart from a few exempt ones, cost 10 each. ASCII characters
// change nothing. A wrong decoding yields rare letters and symbols and so a lower total.
double russianLikeness(const QString& text) {
    double score = 0;
    char16_t previous = 0;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (isCyrillicLetter(c)) {
            const bool upper = isCyrillicUpper(c);
            // Ё maps to ё; other capitals map to the small letter 0x20 above them.
            const char16_t lower = c == 0x0401 ? char16_t(0x0451) : upper ? char16_t(c + 0x20) : c;
            score += std::log(kLetterPercent[static_cast<std::size_t>(letterIndex(lower))] + 0.01);
            // A capital after a small letter of the same word is rare in names and addresses.
            if (upper && isCyrillicLetter(previous) && !isCyrillicUpper(previous))
                score -= 6;
        } else if (c >= 0x80 && c != 0x00A0 && c != 0x2116 && c != 0x00AB && c != 0x00BB && c != 0x2014 &&
                   c != 0x2013) {
            score -= 10; // box drawing, symbols, undefined bytes
        }
        previous = c;
    }
    return score;
}

EncodingGuess detectEncoding(std::string_view sample, bool wholeFile) {
    const auto starts = [&](std::string_view bom) { return sample.substr(0, bom.size()) == bom; };
    if (starts("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (starts("\xFF\xFE"))
        return {Encoding::Utf16Le, 2};
    if (starts("\xFE\xFF"))
        return {Encoding::Utf16Be, 2};
    // Plain ASCII is valid UTF-8, so a sample without high bytes always comes out as UTF-8.
    if (isValidUtf8(sample, wholeFile))
        return {Encoding::Utf8, 0};
    // Windows-1251 is the starting choice, and another encoding replaces it only with a strictly
    // higher score. On ties, Windows-1251 wins over both, and CP866 wins over KOI8-R.
    EncodingGuess best{Encoding::Windows1251, 0};
    double bestScore = russianLikeness(decodeText(sample, Encoding::Windows1251));
    for (const Encoding e : {Encoding::Cp866, Encoding::Koi8r}) {
        const double score = russianLikeness(decodeText(sample, e));
        if (score > bestScore) {
            bestScore = score;
            best.encoding = e;
        }
    }
    return best;
}

// The UTF-16 variants get their own converter. Every other encoding gets a UTF-8 decoder, which
// decode uses only for UTF-8. For the single-byte encodings hasError therefore stays false.
TextDecoder::TextDecoder(Encoding encoding)
    : m_encoding(encoding)
    , m_unicode(encoding == Encoding::Utf16Le   ? QStringConverter::Utf16LE
                : encoding == Encoding::Utf16Be ? QStringConverter::Utf16BE
                                                : QStringConverter::Utf8,
                QStringConverter::Flag::Default) {}

// The single-byte branches decode each call on its own; only the default branch carries state
// between calls.
QString TextDecoder::decode(std::string_view bytes) {
    switch (m_encoding) {
    case Encoding::Windows1251:
        return Cp1251::decode(bytes);
    case Encoding::Cp866:
        return decodeTable(bytes, kCp866);
    case Encoding::Koi8r:
        return decodeTable(bytes, kKoi8r);
    default:
        return m_unicode.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
}

bool TextDecoder::hasError() const {
    return m_unicode.hasError();
}

// The decoder is used for one call only, so a character cut at the end of bytes is never
// completed.
QString decodeText(std::string_view bytes, Encoding encoding) {
    return TextDecoder(encoding).decode(bytes);
}

} // namespace exchange
