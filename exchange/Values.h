#pragma once

#include "exchange/Subscriber.h"

#include <QString>

#include <optional>

namespace exchange {

// A value brought to the directory's rules, the rules of typing in the grid: composed (NFC), blanks trimmed,
// line breaks and tabs as one blank, empty as null. What does not fit (longer than the column, a character
// the code page cannot hold, another control character) is never cut silently: `problem` says why, and only
// with `cut` is the value made to fit (`wasCut`).
struct FittedText {
    std::optional<QString> value;
    QString problem; // empty when the value fits as given
    bool wasCut = false;
};
FittedText fitText(const QString& raw, Field field, bool cut);

// A group cell: 1/0, да/нет, +/-, x, yes/no, true/false. Empty is null (the file does not say).
struct FittedFlag {
    std::optional<int> value;
    QString problem;
};
FittedFlag fitFlag(const QString& raw, Field field);

// "ул. Ленина, д. 5, кв. 12", "Ленина 5-12", "Ленина, 5, 12", "пр. Мира д.10/2 кв.7": street, house, flat.
struct AddressParts {
    QString street;
    QString house;
    QString flat;
};
// Null when no house number can be told apart: the whole text is then the street.
std::optional<AddressParts> splitAddress(const QString& address);
// The shape splitAddress reads back exactly: "Ленина, д. 5, кв. 12".
QString joinAddress(const QString& street, const QString& house, const QString& flat);

} // namespace exchange
