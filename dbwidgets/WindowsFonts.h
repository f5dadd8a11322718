#pragma once

#include <QFont>
#include <QString>

// The windows ask for "MS Sans Serif", "Tahoma" and "Arial". Free versions of the first two with
// Cyrillic come with fonts-wine in a folder fontconfig does not scan; the programs register them
// at start. Returns how many font files were added.
namespace WindowsFonts {
int registerFonts(const QString& folder = QStringLiteral("/usr/share/wine/fonts"));

// "Tahoma" of the given size. The free Tahoma Bold smoothed at 8 or 9 pt draws its stems a pixel wide and
// looks regular; drawn crisp with full hinting, as the original platform drew small text, it is clearly
// bold. Only that face at those sizes is drawn so.
QFont tahoma(int pointSize, bool bold = false);
} // namespace WindowsFonts
