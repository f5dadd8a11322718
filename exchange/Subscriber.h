#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <stdexcept>

namespace exchange {

// What a column of a file may hold. The first ten are the directory's columns in table order; Address is
// street, house and flat in one text.
enum class Field {
    Phone,
    Name,
    Street,
    House,
    Flat,
    Notes,
    Friends,
    Work,
    Relatives,
    Study,
    Address,
    Photo,
    Ignore
};

inline constexpr int kTextFields = 6;
inline constexpr int kGroups = 4;
inline constexpr int kValueFields = 11; // Phone .. Address

constexpr int index(Field f) {
    return static_cast<int>(f);
}
constexpr Field textField(int i) {
    return static_cast<Field>(i);
}
constexpr Field groupField(int g) {
    return static_cast<Field>(kTextFields + g);
}

// The table column (N_TELEFONA, ...), for the ten directory fields.
const char* columnOf(Field field);
// Characters the column holds, for the six text fields.
int sizeOf(Field field);
// The caption in headers and dialogs: "Телефон", "ФИО", ... "Учеба", "Адрес", "Фото", "(не брать)".
QString captionOf(Field field);
// The field a header cell names (Russian or English, any case), if it names one.
std::optional<Field> fieldOfHeader(const QString& header);

// One subscriber as it will be stored: texts already following the directory's rules (null: empty).
struct Subscriber {
    std::array<std::optional<QString>, kTextFields> texts;
    std::array<std::optional<int>, kGroups> groups; // null: the file does not say
    std::optional<QByteArray> photo;                // JPEG content

    const std::optional<QString>& text(Field f) const { return texts.at(static_cast<std::size_t>(index(f))); }
};

// One record of a file as read, before the directory's rules: the cells by the field they were mapped to.
struct SourceRecord {
    qint64 line = 0; // where it starts in the file, from 1
    QString text;    // as it stood in the file, for the list of rejected records
    std::array<std::optional<QString>, kValueFields> values;
    std::optional<QByteArray> photo;
    QStringList problems; // found while reading (an extra cell, a photo that is not JPEG)

    std::optional<QString>& value(Field f) { return values.at(static_cast<std::size_t>(index(f))); }
};

// A file that cannot be read as subscribers, with the reason for the user.
class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace exchange
