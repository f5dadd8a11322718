/*
 * Builds a find form of text, column, match and direction boxes plus two checkboxes, and turns
 * their state into a DbGridSearch. Each click on the find-next button emits findNext with a fresh
 * snapshot from search(), so changes made between clicks apply to the next search. The close
 * button only closes the dialog.
 */
#include "dbwidgets/DbGridFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DbGridFindDialog::DbGridFindDialog(QWidget* parent)
    : QDialog(parent)
    , m_text(new QComboBox(this))
    , m_column(new QComboBox(this))
    , m_match(new QComboBox(this))
    , m_direction(new QComboBox(this))
    , m_caseSensitive(new QCheckBox(QStringLiteral("С учетом ре&гистра"), this))
    , m_formatted(new QCheckBox(QStringLiteral("С у&четом формата"), this))
    , m_findNext(new QPushButton(QStringLiteral("На&йти далее"), this))
    , m_close(new QPushButton(QStringLiteral("Закрыть"), this)) {
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(QStringLiteral("Поиск"));
    m_text->setObjectName(QStringLiteral("findText"));
    m_text->setEditable(true);
    // NoInsert keeps typed text out of the drop-down list; currentText still returns it.
    m_text->setInsertPolicy(QComboBox::NoInsert);
    m_column->setObjectName(QStringLiteral("findColumn"));
    m_match->setObjectName(QStringLiteral("findMatch"));
    // search() casts the item index straight to DbGridSearch::Match, so these items must stay in
    // that enum's order. The same holds for the direction items below.
    m_match->addItems({QStringLiteral("С любой части поля"), QStringLiteral("Поля целиком"),
                       QStringLiteral("С начала поля")});
    m_direction->setObjectName(QStringLiteral("findDirection"));
    m_direction->addItems({QStringLiteral("Вверх"), QStringLiteral("Вниз"), QStringLiteral("Все")});
    // Index 2, the last direction item, is preselected.
    m_direction->setCurrentIndex(2);
    m_caseSensitive->setObjectName(QStringLiteral("findCaseSensitive"));
    m_formatted->setObjectName(QStringLiteral("findFormatted"));
    // Formatted matching is on by default.
    m_formatted->setChecked(true);
    m_findNext->setObjectName(QStringLiteral("findNext"));
    // As the default button, it is triggered by Enter anywhere in the dialog, including the text
    // box.
    m_findNext->setDefault(true);
    m_close->setObjectName(QStringLiteral("findClose"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Текст:"), m_text);
    form->addRow(QStringLiteral("Поле:"), m_column);
    form->addRow(QStringLiteral("Совпадение:"), m_match);
    form->addRow(QStringLiteral("Направление:"), m_direction);
    form->addRow(m_caseSensitive);
    form->addRow(m_formatted);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(m_close);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(form, 1);
    top->addLayout(buttons);

    connect(m_findNext, &QPushButton::clicked, this, [this] { emit findNext(search()); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

void DbGridFindDialog::setColumns(const QStringList& titles, int current) {
    m_column->clear();
    // The combo's item indexes equal grid column indexes only because the titles come in grid
    // order.
    m_column->addItems(titles);
    m_column->setCurrentIndex(current);
}

DbGridSearch DbGridFindDialog::search() const {
    DbGridSearch s;
    s.text = m_text->currentText();
    // The combo index is passed through as the grid column number.
    s.column = m_column->currentIndex();
    s.match = static_cast<DbGridSearch::Match>(m_match->currentIndex());
    s.direction = static_cast<DbGridSearch::Direction>(m_direction->currentIndex());
    s.caseSensitive = m_caseSensitive->isChecked();
    s.formatted = m_formatted->isChecked();
    return s;
}
