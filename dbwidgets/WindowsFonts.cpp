/*
 * Registers the free Windows-style font files found in a folder with Qt's font database, and
 * builds Tahoma fonts so that small bold Tahoma is drawn crisp rather than smoothed.
 */
#include "dbwidgets/WindowsFonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>

namespace WindowsFonts {

int registerFonts(const QString& folder) {
    static const char* const files[] = {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"};
    const QDir dir(folder);
    int added = 0;
    for (const char* file : files) {
        const QString path = dir.filePath(QString::fromLatin1(file));
        // A missing file is skipped, and addApplicationFont returns -1 for a file it cannot load,
        // so only fonts Qt accepted are counted. For example, two loadable files out of three
        // gives 2.
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
            ++added;
    }
    return added;
}

QFont tahoma(int pointSize, bool bold) {
    QFont font(QStringLiteral("Tahoma"), pointSize);
    font.setBold(bold);
    // The check on the resolved family keeps crisp drawing for the real Tahoma face only; a
    // substituted family stays smoothed.
    if (bold && pointSize <= 9 && QFontInfo(font).family() == QLatin1String("Tahoma")) {
        font.setStyleStrategy(QFont::NoAntialias);
        font.setHintingPreference(QFont::PreferFullHinting);
    }
    return font;
}

} // namespace WindowsFonts
