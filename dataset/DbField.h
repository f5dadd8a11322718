#pragma once

#include <QByteArray>
#include <QString>

class DbDataSet;

enum class FieldType { Integer, String, Blob };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;                // longest text the field takes (String only)
    bool emptyStrToNull = false; // an empty text makes the field NULL at once
    QString defaultExpression;   // value given when a new row starts (Integer: a number)
};

// A declared field of a dataset. Reads and writes the dataset's current row.
class DbField {
public:
    DbField(DbDataSet& dataSet, FieldDef def, int index);

    const QString& fieldName() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    const FieldDef& definition() const { return m_def; }
    // 1-based position of the field's column in the current result; 0 while not open.
    int fieldNo() const;
    DbDataSet& dataSet() const { return m_dataSet; }
    int index() const { return m_index; }

    bool isNull() const;
    // Text without its trailing characters below code 33; an Integer as digits; "" for NULL.
    QString asString() const;
    int asInteger() const;
    // Blob content (read from the database when the row holds a stored blob).
    QByteArray asBytes() const;

    // Writes need the dataset in edit or insert state.
    void setAsString(const QString& text);
    void setAsInteger(int value);
    void setBytes(const QByteArray& content); // empty content makes the field NULL
    void loadFromFile(const QString& path);
    void clear();

private:
    DbDataSet& m_dataSet;
    FieldDef m_def;
    int m_index;
};
