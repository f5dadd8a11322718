// A demonstration window of the widget kit (not a product window): a real dataset over a
// temporary database in the grid, the navigator bar and balloon hints.
// --show-hint shows the hint of the navigator's "next" button at once, for a screenshot.
#include "dbwidgets/Application.h"
#include "dbwidgets/ApplicationTitle.h"
#include "dbwidgets/BalloonHints.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbNavigator.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/WindowsFonts.h"
#include "fbclient/FbClient.h"
#include "tests/dbwidgets/DirectoryFixture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using testsupport::cp1251;
using testsupport::RawSubscriber;

namespace {

// Eight subscribers from a table of text columns: phone, name, street, house, flat and notes; PIDs
// run from 1 to 8 in table order.
std::vector<RawSubscriber> demoRows() {
    const char* const rows[][6] = {
        {"21345", "Серов Б.Е.", "Лесная", "12", "4", "сосед"},
        {"23456", "Андреева А.П.", "Полевая", "3", "", "мобила 8-912"},
        {"24567", "Волков В.В.", "Заречная", "45", "17", ""},
        {"25678", "Громова Г.Н.", "д. Ключи", "7", "", "кума"},
        {"26789", "Ёлкин Е.Ё.", "Лесная", "8", "2", "работа"},
        {"27890", "Журавлёв Ж.И.", "Садовая", "101", "56", ""},
        {"28901", "Зайцева З.К.", "д. Горки", "1", "", "учёба"},
        {"29012", "Ильин И.Л.", "Полевая", "19", "9", "кликуха Илья"},
    };
    std::vector<RawSubscriber> result;
    int pid = 0;
    for (const auto& r : rows) {
        RawSubscriber s{
            .pid = ++pid, .phone = r[0], .name = cp1251(r[1]), .street = cp1251(r[2]), .house = r[3]};
        // An empty flat or notes text leaves the field unset instead of storing an empty string;
        // only the first character is tested.
        if (*r[4])
            s.flat = r[4];
        if (*r[5])
            s.notes = cp1251(r[5]);
        result.push_back(s);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    // Declared outside the block so the application object is gone before the client library is
    // shut down.
    int rc = 0;
    {
        Application app(argc, argv);
        ApplicationTitle::set(QStringLiteral("ПТС.ZaRVIK"));
        WindowsFonts::registerFonts();
        const bool showHint = app.arguments().contains(QStringLiteral("--show-hint"));

        // Built inside the run callback but held here so they outlive it; hints lives through the
        // whole run and turns the window's tooltips into balloons.
        std::unique_ptr<DirectoryFixture> data;
        std::unique_ptr<QWidget> window;
        BalloonHints hints;
        // The callback builds the fixture, the window and its widgets; rc is whatever run returns.
        rc = app.run([&] {
            data = std::make_unique<DirectoryFixture>(demoRows());
            window = std::make_unique<QWidget>();
            window->setWindowTitle(QStringLiteral("Набор виджетов: сетка, навигатор, подсказки"));
            QFont windowFont(QStringLiteral("MS Sans Serif"));
            windowFont.setPointSize(8);
            window->setFont(windowFont);

            auto* navigator = new DbNavigator(window.get());
            navigator->setVisibleButtons(DbNavigator::First | DbNavigator::Prior | DbNavigator::Next |
                                         DbNavigator::Last | DbNavigator::Insert | DbNavigator::Delete |
                                         DbNavigator::Refresh);
            // Ten hints, one per navigator button in button order, even though only seven buttons
            // are shown.
            navigator->setHints({QStringLiteral("В начало"), QStringLiteral("Предыдущая"),
                                 QStringLiteral("Следующая"), QStringLiteral("В конец"),
                                 QStringLiteral("Вставить"), QStringLiteral("Удалить "),
                                 QStringLiteral("Редактировать"), QStringLiteral("Сохранить"),
                                 QStringLiteral("Отменить"), QStringLiteral("Обновить")});
            // Seven visible buttons in 140 pixels leave 20 pixels for each.
            navigator->setFixedSize(140, 19);
            navigator->setDataSource(&data->source);

            auto* grid = new DbGrid(window.get());
            QFont dataFont(QStringLiteral("Tahoma"));
            dataFont.setPointSize(8);
            dataFont.setBold(true);
            grid->setFont(dataFont);
            grid->setTitleFont(windowFont);
            grid->setOptions(grid->options() | DbGrid::RowHighlight | DbGrid::HighlightFocus |
                             DbGrid::ClearSelection | DbGrid::Fixed3D | DbGrid::DialogFind |
                             DbGrid::EditActions);
            grid->setAutoFitColumns(true);
            // Field, title, design width and alignment for each column; with auto fit on, the
            // widths act as proportions of the viewport width, as GridTest checks.
            struct {
                const char* field;
                const char* title;
                int width;
                Qt::Alignment align;
            } const columns[] = {{"N_TELEFONA", "№ д.тел.", 54, Qt::AlignHCenter},
                                 {"FIO", "Ф.И.О.", 134, Qt::AlignLeft},
                                 {"ULICA", "Улица (Деревня)", 126, Qt::AlignLeft},
                                 {"N_DOMA", "№ дома", 47, Qt::AlignHCenter},
                                 {"N_KVARTIRI", "№ кв.", 40, Qt::AlignHCenter},
                                 {"POMETKI", "Пометки (кликуха, мобила и др.)", 175, Qt::AlignLeft},
                                 {"FOT", "Фото", 37, Qt::AlignHCenter}};
            for (const auto& c : columns) {
                DbGridColumn* column =
                    grid->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
                column->setAlignment(c.align);
                column->setTitleAlignment(c.align);
            }
            // FOT is not among the fields the fixture defines, so this column shows no data; it is
            // made read-only and carries a plus button.
            DbGridColumn* photo = grid->columnByFieldName(QStringLiteral("FOT"));
            photo->setReadOnly(true);
            photo->setButtonStyle(DbGridColumn::ButtonStyle::Plus);
            // The message numbers rows from one: with the current row at index 2 it says row 3.
            QObject::connect(photo, &DbGridColumn::buttonClicked, grid, [grid] {
                MessageBoxes::showMessage(
                    QStringLiteral("Фото: строка %1").arg(grid->currentIndex().row() + 1), grid);
            });
            // The grid is bound after its columns exist, to the same source as the navigator, so
            // both follow one current row.
            grid->setDataSource(&data->source);
            // Keeps the navigator's editing buttons in step whenever the grid's read-only flag
            // changes.
            QObject::connect(grid, &DbGrid::readOnlyChanged, navigator, &DbNavigator::setReadOnly);

            auto* label = new QLabel(QStringLiteral("Навигационная панель -->"), window.get());
            label->setToolTip(QStringLiteral("Подсказка в две строки:\rвторая строка"));
            auto* top = new QHBoxLayout;
            top->addStretch();
            top->addWidget(label);
            top->addWidget(navigator);
            auto* layout = new QVBoxLayout(window.get());
            layout->addLayout(top);
            layout->addWidget(grid);
            window->resize(660, 300);
            window->show();
            grid->setFocus();
            // Starts on the third row's name cell.
            grid->selectionModel()->setCurrentIndex(grid->model()->index(2, 1),
                                                    QItemSelectionModel::ClearAndSelect);

            if (showHint) {
                // Fires half a second after setup, once the window is laid out; hints as the
                // context object cancels the timer if hints is destroyed first. The Next button's
                // tooltip is shown at the button's centre through hints directly, with no mouse.
                QTimer::singleShot(500, &hints, [&hints, navigator] {
                    QToolButton* next = navigator->button(DbNavigator::Next);
                    hints.showHint(next->toolTip(), next->mapToGlobal(next->rect().center()), next);
                });
            }
        });
        // The window's widgets point at the fixture's source, so the window goes before the
        // fixture, while the application still exists.
        window.reset();
        data.reset();
    }
    // Runs after the block, once the fixture and the application object are destroyed.
    fb::ClientLibrary::shutdownAll();
    return rc;
}
