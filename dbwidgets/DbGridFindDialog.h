#pragma once

#include "dbwidgets/DbGridSearch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

// The grid's find dialog "Поиск". It stays open beside the grid; each "Найти далее" asks the grid
// for the next matching row.
class DbGridFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit DbGridFindDialog(QWidget* parent = nullptr);

    // Column titles in grid order; the current column is preselected.
    void setColumns(const QStringList& titles, int current);
    DbGridSearch search() const;

    QComboBox* textBox() const { return m_text; }
    QPushButton* findNextButton() const { return m_findNext; }

signals:
    void findNext(const DbGridSearch& search);

private:
    QComboBox* m_text;
    QComboBox* m_column;
    QComboBox* m_match;
    QComboBox* m_direction;
    QCheckBox* m_caseSensitive;
    QCheckBox* m_formatted;
    QPushButton* m_findNext;
    QPushButton* m_close;
};
