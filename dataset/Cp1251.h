#pragma once

#include <QString>

#include <string>
#include <string_view>

// Text crosses to and from the database as Windows-1251 bytes; this is the one place that converts.
namespace Cp1251 {
QString decode(std::string_view bytes);
// Characters outside the code page become '?'.
std::string encode(const QString& text);
// Whether the code page has a byte for the character. Half of a surrogate pair never does.
bool canHold(QChar c);
} // namespace Cp1251
