#pragma once

#include <QString>

// The windows ask for "MS Sans Serif", "Tahoma" and "Arial". Free versions of the first two with
// Cyrillic come with fonts-wine in a folder fontconfig does not scan; the programs register them
// at start. Returns how many font files were added.
namespace WindowsFonts {
int registerFonts(const QString& folder = QStringLiteral("/usr/share/wine/fonts"));
}
