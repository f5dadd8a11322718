/*
 * Generates plausible subscriber records in Windows-1251 from a seeded generator. The constructor
 * converts every built-in list once, rejecting any entry longer than its column. It also expands
 * each weighted place into repeated entries, so picking among entries favours busy streets. next()
 * picks a place, decides between an organisation and a person, then fills phone, street, house,
 * flat, notes and group flags, each through its own chance call.
 */
#include "tools/SubscriberGenerator.h"

#include "dataset/Cp1251Bytes.h"

#include <stdexcept>

namespace tools {

namespace {

// Converts a UTF-8 literal to the Windows-1251 bytes the database stores.
std::string cp1251(const char* utf8) {
    return Cp1251::fromUtf8(utf8);
}

// The database refuses longer text, so a list entry that cannot fit is a programming error.
std::string fitting(const char* utf8, std::size_t limit) {
    std::string text = cp1251(utf8);
    if (text.size() > limit)
        throw std::logic_error(std::string("demo text longer than its column: ") + utf8);
    return text;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Feminine form of a Russian surname; surnames like "Шевчук" do not change.
std::string femaleForm(const std::string& male) {
    // Suffixes are compared on the UTF-8 text before conversion: Иванов gives Иванова, and Ильин
    // gives Ильина.
    for (const char* tail : {"ов", "ев", "ёв", "ин", "ын"}) {
        if (endsWith(male, tail))
            return male + "а";
    }
    // 'ий' is cut by its UTF-8 byte length and 'ая' is added, so Высоцкий gives Высоцкая.
    for (const char* tail : {"ский", "цкий"}) {
        if (endsWith(male, tail))
            return male.substr(0, male.size() - std::string("ий").size()) + "ая";
    }
    // Any other surname, such as Бондаренко or Кравец, stays as it is.
    return male;
}

const char* const kSurnames[] = {
    "Иванов",      "Смирнов",   "Кузнецов",   "Попов",      "Васильев",  "Петров",     "Соколов",
    "Михайлов",    "Новиков",   "Фёдоров",    "Морозов",    "Волков",    "Алексеев",   "Лебедев",
    "Семёнов",     "Егоров",    "Павлов",     "Козлов",     "Степанов",  "Николаев",   "Орлов",
    "Андреев",     "Макаров",   "Никитин",    "Захаров",    "Зайцев",    "Соловьёв",   "Борисов",
    "Яковлев",     "Григорьев", "Романов",    "Воробьёв",   "Сергеев",   "Кузьмин",    "Фролов",
    "Александров", "Дмитриев",  "Королёв",    "Гусев",      "Киселёв",   "Ильин",      "Максимов",
    "Поляков",     "Сорокин",   "Виноградов", "Ковалёв",    "Белов",     "Медведев",   "Антонов",
    "Тарасов",     "Жуков",     "Баранов",    "Филиппов",   "Комаров",   "Давыдов",    "Беляев",
    "Герасимов",   "Богданов",  "Осипов",     "Сидоров",    "Матвеев",   "Титов",      "Марков",
    "Миронов",     "Крылов",    "Куликов",    "Карпов",     "Власов",    "Мельников",  "Денисов",
    "Гаврилов",    "Тихонов",   "Казаков",    "Афанасьев",  "Данилов",   "Савельев",   "Тимофеев",
    "Фомин",       "Чернов",    "Абрамов",    "Мартынов",   "Ефимов",    "Федотов",    "Щербаков",
    "Назаров",     "Калинин",   "Исаев",      "Чернышёв",   "Быков",     "Маслов",     "Родионов",
    "Коновалов",   "Лазарев",   "Воронин",    "Климов",     "Филатов",   "Пономарёв",  "Голубев",
    "Кудрявцев",   "Прохоров",  "Наумов",     "Потапов",    "Журавлёв",  "Овчинников", "Трофимов",
    "Леонов",      "Соболев",   "Ермаков",    "Колесников", "Гончаров",  "Емельянов",  "Никифоров",
    "Грачёв",      "Котов",     "Гришин",     "Ефремов",    "Архипов",   "Громов",     "Кириллов",
    "Малышев",     "Панов",     "Моисеев",    "Румянцев",   "Акимов",    "Кондратьев", "Бирюков",
    "Горбунов",    "Анисимов",  "Ерёмин",     "Галкин",     "Лукьянов",  "Михеев",     "Скворцов",
    "Юдин",        "Белоусов",  "Нестеров",   "Симонов",    "Харитонов", "Князев",     "Цветков",
    "Левин",       "Воронов",   "Аксёнов",    "Мальцев",    "Логинов",   "Горшков",    "Савин",
    "Краснов",     "Майоров",   "Демидов",    "Елисеев",    "Рыбаков",   "Сафонов",    "Плотников",
    "Дёмин",       "Хохлов",    "Жданов",     "Серов",      "Зарвин",    "Высоцкий",   "Покровский",
    "Вишневский",  "Шевчук",    "Бондаренко", "Ткаченко",   "Кравец",    "Мухаметов",  "Гайнуллин",
};

// Repeated letters are repeated entries, so those initials come up more often.
const char* const kMaleInitials[] = {"А", "А", "А", "В", "В", "Н", "С", "С", "И", "И", "П", "М", "М", "Ю",
                                     "Д", "Г", "Е", "О", "К", "Л", "Б", "Р", "Т", "Ф", "Я", "Э", "В"};
const char* const kFemaleInitials[] = {"Е", "Е", "Н", "Н", "Т", "Т", "О", "Г", "Л", "Л", "А", "А", "М", "М",
                                       "И", "В", "З", "Р", "Ю", "С", "С", "Л", "Д", "К", "Э", "Я", "Ф"};
const char* const kPatronymicInitials[] = {"А", "А", "В", "В", "И", "И", "П", "Н", "Н", "С", "С", "М", "Г",
                                           "Д", "Ф", "Ю", "Е", "Б", "К", "Р", "Я", "Л", "О", "Т", "Э"};

const char* const kOrganisations[] = {
    "Администрация района",
    "Сельсовет",
    "Почта",
    "ФАП",
    "Школа",
    "Детский сад «Солнышко»",
    "Библиотека",
    "Котельная",
    "Пожарная часть",
    "Магазин «Продукты»",
    "Дом культуры",
    "Ветлечебница",
    "Отделение полиции",
    "Аптека",
    "Сбербанк",
};

// Exchange digit per place: the district centre has 2 and 3, each village its own.
const struct {
    // prefix is the first digit of the five-digit phone on that street. weight is how many copies
    // of the place the constructor stores. village selects the house and flat rules in next().
    const char* name;
    char prefix;
    bool village;
    int weight;
} kPlaces[] = {
    {"Ленина", '2', false, 9},        {"Советская", '2', false, 8},    {"Садовая", '2', false, 6},
    {"Мира", '2', false, 6},          {"Школьная", '3', false, 5},     {"Молодёжная", '3', false, 5},
    {"Центральная", '2', false, 5},   {"Набережная", '3', false, 4},   {"Заречная", '3', false, 4},
    {"Полевая", '3', false, 3},       {"Лесная", '3', false, 3},       {"Гагарина", '2', false, 4},
    {"Комсомольская", '2', false, 4}, {"Первомайская", '3', false, 3}, {"Октябрьская", '2', false, 3},
    {"Пролетарская", '3', false, 2},  {"пер. Южный", '3', false, 1},   {"д. Зарвино", '4', true, 5},
    {"д. Ключи", '4', true, 3},       {"с. Покровское", '5', true, 5}, {"д. Малиновка", '5', true, 3},
    {"с. Никольское", '6', true, 4},  {"д. Берёзовка", '6', true, 3},  {"п. Лесной", '7', true, 3},
    {"д. Сосновка", '7', true, 2},    {"с. Красный Яр", '4', true, 3}, {"д. Горелово", '5', true, 2},
};

const char* const kNotes[] = {
    "сосед",
    "бухгалтер совхоза",
    "фельдшер ФАП",
    "звонить после 18:00",
    "моб. 89123456780",
    "глухой, говорить громко",
    "учитель в школе",
    "председатель сельсовета",
    "ветеран труда",
    "ремонт телевизоров",
    "тракторист",
    "не звонить до 9 утра",
    "дача, летом",
    "продаёт мёд",
    "баня по субботам",
    "кум",
    "сват",
    "классный руководитель",
    "ветеринар",
    "водитель автобуса",
    "почтальон",
    "тёща",
    "брат Виктора",
    "моб. 89024561233",
    "электрик, 24 часа",
    "зимой в городе",
    "номер дочери",
    "бывший зоотехник",
    "продавец в магазине",
    "баянист, свадьбы",
};

} // namespace

SubscriberGenerator::SubscriberGenerator(std::uint32_t seed)
    : m_rng(seed) {
    // All conversion and length checks happen here, so an entry that is too long throws when the
    // generator is built, before any record is made.
    for (const char* s : kSurnames) {
        const std::string male(s);
        // Each surname is kept as a male and female pair, both held to 20 bytes.
        m_surnames.push_back({fitting(s, 20), fitting(femaleForm(male).c_str(), 20)});
    }
    for (const char* i : kMaleInitials)
        m_maleInitials.push_back(cp1251(i));
    for (const char* i : kFemaleInitials)
        m_femaleInitials.push_back(cp1251(i));
    for (const char* i : kPatronymicInitials)
        m_patronymicInitials.push_back(cp1251(i));
    for (const char* o : kOrganisations)
        m_organisations.push_back(fitting(o, ColumnLimits::kName));
    // Ленина, with weight 9, adds nine entries, nine times as many as пер. Южный with weight 1.
    for (const auto& p : kPlaces) {
        for (int w = 0; w < p.weight; ++w)
            m_places.push_back({fitting(p.name, ColumnLimits::kStreet), p.prefix, p.village});
    }
    for (const char* n : kNotes)
        m_notes.push_back(fitting(n, ColumnLimits::kNotes));
    // In Windows-1251 these are three one-byte letters, so indexing a single byte yields a whole
    // letter.
    m_houseLetters = cp1251("абв");
}

// Builds a string of count random decimal digits, such as the four that follow the exchange digit.
std::string SubscriberGenerator::digits(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += static_cast<char>('0' + pick(10));
    return out;
}

std::string SubscriberGenerator::personName() {
    const Surname& surname = pickFrom(m_surnames);
    // The sex chosen here decides both the surname form and the initial list, so the two always
    // agree.
    const bool female = chance(52);
    const std::string& first = female ? pickFrom(m_femaleInitials) : pickFrom(m_maleInitials);
    // The name is surname, space, initial and dot, then patronymic initial and dot, as in Иванова
    // Е.А.
    return (female ? surname.female : surname.male) + ' ' + first + '.' + pickFrom(m_patronymicInitials) +
           '.';
}

Subscriber SubscriberGenerator::next() {
    // Fields not set below keep whatever a default Subscriber holds.
    Subscriber s;
    const Place& place = pickFrom(m_places);
    // Organisations take a name from their own list instead of a person's, and never get a flat.
    const bool organisation = chance(2);
    s.name = organisation ? pickFrom(m_organisations) : personName();
    // The prefix digit plus four more: '2' and '0417' give '20417'. Some records get no phone.
    if (!chance(6))
        s.phone = place.phonePrefix + digits(4);
    if (!chance(3))
        s.street = place.name;

    // Village houses are small numbers without flats; in the centre some houses have flats.
    const int house = 1 + static_cast<int>(pick(place.village ? 60 : 120));
    std::string houseText = std::to_string(house);
    // Only numbers below 100 may get a letter, as in 12б.
    if (house < 100 && chance(5))
        houseText += m_houseLetters[pick(m_houseLetters.size())];
    s.house = houseText;
    // Only people in the centre get flats, numbered 1 to 80.
    if (!place.village && !organisation && chance(35))
        s.flat = std::to_string(1 + pick(80));

    if (chance(organisation ? 60 : 22))
        s.notes = pickFrom(m_notes);

    // A person may get one group flag or two, and the second may repeat the first. An organisation
    // may get only group 1.
    if (!organisation && chance(15)) {
        s.groups[pick(4)] = 1;
        if (chance(20))
            s.groups[pick(4)] = 1;
    } else if (organisation && chance(30)) {
        s.groups[1] = 1; // work numbers
    }
    return s;
}

} // namespace tools
