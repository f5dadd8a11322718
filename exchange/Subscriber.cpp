/*
 * Maps the Field enum to the directory's table columns, column sizes and user captions, and to the
 * header words that name a field in an import file. The lookups by field index depend on the
 * enum's order: Phone through Study index kColumns, and the first six fields also index kSizes.
 * headerKey normalizes both the built-in header words and each header cell being looked up, so the
 * two are always compared in the same form.
 */
#include "exchange/Subscriber.h"

#include <QHash>

namespace exchange {

namespace {

// Indexed by index(Field): the six text fields first, then the four groups.
const char* const kColumns[] = {"N_TELEFONA", "FIO",   "ULICA",  "N_DOMA",  "N_KVARTIRI",
                                "POMETKI",    "DRUGI", "RABOTA", "RODICHI", "UCHEBA"};
const int kSizes[kTextFields] = {5, 25, 15, 3, 3, 35};

// Lowercases the cell, keeps letters and digits, turns spaces and underscores into single spaces,
// and drops other punctuation. Examples: "Номер_Телефона" becomes "номер телефона", "Ф.И.О."
// becomes "фио", and "№ дома" becomes "n дома".
QString headerKey(const QString& header) {
    QString key;
    for (const QChar c : header.toLower()) {
        if (c == QChar(0x2116)) // №
            key += QLatin1Char('n');
        else if (c.isLetterOrNumber())
            key += c == QChar(0x0451) ? QChar(0x0435) : c; // ё as е
        else if (c.isSpace() || c == QLatin1Char('_'))
            key += QLatin1Char(' ');
    }
    return key.simplified();
}

const QHash<QString, Field>& headerNames() {
    // The table is built once, on the first call. A word given for two fields would map to the
    // later one, because insert replaces.
    static const QHash<QString, Field> names = [] {
        QHash<QString, Field> h;
        const auto add = [&h](Field f, std::initializer_list<const char*> words) {
            for (const char* w : words)
                h.insert(headerKey(QString::fromUtf8(w)), f);
        };
        // Spellings such as "n телефона" are there to match what headerKey makes of "№ телефона".
        add(Field::Phone, {"телефон", "тел", "номер", "номер телефона", "n телефона", "phone", "tel",
                           "telephone", "phone number", "n_telefona"});
        add(Field::Name, {"фио", "ф и о", "фамилия", "фамилия имя отчество", "абонент", "имя", "name",
                          "full name", "fio"});
        add(Field::Street, {"улица", "street", "ulica"});
        add(Field::House, {"дом", "номер дома", "n дома", "house", "building", "n_doma"});
        add(Field::Flat, {"квартира", "кв", "номер квартиры", "flat", "apartment", "apt", "n_kvartiri"});
        add(Field::Notes, {"пометки", "примечание", "примечания", "заметки", "комментарий", "notes", "note",
                           "comment", "pometki"});
        add(Field::Address, {"адрес", "address"});
        add(Field::Friends, {"друзья", "friends", "drugi"});
        add(Field::Work, {"работа", "work", "rabota"});
        add(Field::Relatives, {"родственники", "родичи", "relatives", "family", "rodichi"});
        add(Field::Study, {"учеба", "study", "school", "ucheba"});
        add(Field::Photo, {"фото", "photo", "foto"});
        return h;
    }();
    return names;
}

} // namespace

// Address, Photo and Ignore have indices of 10 or more and get an empty column name.
const char* columnOf(Field field) {
    const int i = index(field);
    return i < kTextFields + kGroups ? kColumns[i] : "";
}

// Only the six text fields have a size; every other field gives 0.
int sizeOf(Field field) {
    const int i = index(field);
    return i < kTextFields ? kSizes[i] : 0;
}

QString captionOf(Field field) {
    switch (field) {
    case Field::Phone:
        return QStringLiteral("Телефон");
    case Field::Name:
        return QStringLiteral("ФИО");
    case Field::Street:
        return QStringLiteral("Улица");
    case Field::House:
        return QStringLiteral("Дом");
    case Field::Flat:
        return QStringLiteral("Квартира");
    case Field::Notes:
        return QStringLiteral("Пометки");
    case Field::Friends:
        return QStringLiteral("Друзья");
    case Field::Work:
        return QStringLiteral("Работа");
    case Field::Relatives:
        return QStringLiteral("Родственники");
    case Field::Study:
        return QStringLiteral("Учеба");
    case Field::Address:
        return QStringLiteral("Адрес");
    case Field::Photo:
        return QStringLiteral("Фото");
    case Field::Ignore:
        break;
    }
    // Ignore, and any value outside the cases above, get this caption.
    return QStringLiteral("(не брать)");
}

// A header that names no field gives nullopt.
std::optional<Field> fieldOfHeader(const QString& header) {
    const auto it = headerNames().constFind(headerKey(header));
    if (it == headerNames().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace exchange
