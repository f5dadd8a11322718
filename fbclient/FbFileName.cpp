#include "fbclient/FbFileName.h"

#include "fbclient/FbError.h"

namespace fb {

namespace {

// Made once and kept: uselocale() needs the object for as long as any thread uses it.
locale_t utf8Locale() {
    static const locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made ? made : static_cast<locale_t>(nullptr);
    }();
    return locale;
}

} // namespace

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

namespace {

// The length of the UTF-8 sequence at p, or 0 when the bytes there are not one.
std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    std::size_t more = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        more = 1, code = c & 0x1F, least = 0x80;
    else if ((c & 0xF0) == 0xE0)
        more = 2, code = c & 0x0F, least = 0x800;
    else if ((c & 0xF8) == 0xF0)
        more = 3, code = c & 0x07, least = 0x10000;
    else
        return 0;
    if (static_cast<std::size_t>(end - p) <= more)
        return 0;
    for (std::size_t i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return more + 1;
}

// The name with every byte that is not part of UTF-8 shown as \xNN.
std::string printable(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    std::string out;
    while (p < end) {
        if (const std::size_t n = sequenceLength(p, end)) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[*p >> 4];
            out += hex[*p & 0xF];
            ++p;
        }
    }
    return out;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const std::size_t n = sequenceLength(p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

void checkFileName(const std::string& name) {
    if (!isValidUtf8(name))
        throw Error("The database name is not UTF-8 (a name in another character set cannot be opened): " +
                    printable(name));
}

Utf8NameScope::Utf8NameScope() {
    if (const locale_t utf8 = utf8Locale())
        m_previous = ::uselocale(utf8);
}

Utf8NameScope::~Utf8NameScope() {
    if (m_previous)
        ::uselocale(m_previous);
}

Utf8ProcessNames::Utf8ProcessNames() {
    const char* current = ::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current ? current : "C";
    if (::setlocale(LC_CTYPE, "C.UTF-8"))
        m_previous = previous;
}

Utf8ProcessNames::~Utf8ProcessNames() {
    if (!m_previous.empty())
        ::setlocale(LC_CTYPE, m_previous.c_str());
}

} // namespace fb
