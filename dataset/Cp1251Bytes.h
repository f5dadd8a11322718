#pragma once

#include <string>
#include <string_view>

// The Windows-1251 code page without Qt, for zarvik_db (a server needs no desktop libraries); the
// Qt conversions in Cp1251.h use the same table.
namespace Cp1251 {
// The character of a byte; 0 for the one unassigned byte (0x98).
char16_t charOf(unsigned char byte);
// The byte for a character, or -1 when the code page has none.
int byteOf(char32_t c);
// UTF-8 to Windows-1251; characters outside the code page (and broken UTF-8) become '?'.
std::string fromUtf8(std::string_view utf8);
// Windows-1251 to UTF-8; the unassigned byte becomes U+FFFD.
std::string toUtf8(std::string_view bytes);
} // namespace Cp1251
