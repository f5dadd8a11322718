#pragma once

#include <QChar>
#include <QString>

// What the directory stores of a text, as typing in a box or cell keeps it: composed (NFC), without control
// and format characters and without characters the database's code page cannot hold.
namespace StorableText {
bool isKept(QChar c);
// The storable part of text; at most maxLength characters when maxLength >= 0.
QString storable(const QString& text, int maxLength = -1);
} // namespace StorableText
