#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DbDataSet;
class DbDataSource;
class DbField;

// Binds one control to one field of a data source's dataset. The field is looked up whenever the
// dataset opens, closes or is rebound; while it is closed there is no field. Tells the control of a
// data change (the current row moved or was re-read, its values changed, or editing began) and of
// a write-back (the dataset is about to store the row and the control marked a change of its own).
// The mark is dropped after every data change and every write-back.
class DbFieldLink : public QObject {
    Q_OBJECT
public:
    explicit DbFieldLink(QObject* parent);

    void setDataSource(DbDataSource* source);
    DbDataSource* dataSource() const { return m_source; }
    void setFieldName(const QString& name);
    const QString& fieldName() const { return m_fieldName; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool readOnly() const { return m_readOnly; }

    DbField* field() const { return m_field; }
    DbDataSet* dataSet() const;
    bool isEditing() const;
    bool canModify() const;
    // Puts the dataset into edit mode when the field may be changed; true when it is editing then.
    bool edit();

    void setModified() { m_modified = true; }
    bool isModified() const { return m_modified; }
    // Runs a data change, which drops an unsaved change of the control.
    void reset();
    // Writes the control's change into the field now, when it marked one.
    void updateRecord();

    std::function<void()> onDataChange;
    std::function<void()> onUpdateData;

private:
    void resolveField();
    void dataChange();

    QPointer<DbDataSource> m_source;
    QString m_fieldName;
    DbField* m_field = nullptr;
    bool m_readOnly = false;
    bool m_modified = false;
};
