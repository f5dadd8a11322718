/*
 * Adds an import, export and print menu to a directory grid and runs each action on a second
 * connection set up like the window's. The menu opens from a right click on the grid's viewport
 * through eventFilter, or from the Menu key or Shift+F10; printing also runs from Ctrl+P anywhere
 * in the window. Every action goes through runHandler and reaches dialogs only through
 * m_chooseFile, m_confirmImport and m_showPreview, which the constructor sets. Each action first
 * posts a row being edited and then works on listedSelect, the SQL the grid's data set reads with.
 */
#include "exchangeui/DirectoryExchange.h"

#include "data/Search.h"
#include "dataset/Cp1251.h"
#include "dataset/DbConnection.h"
#include "dataset/DbDataSet.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/RunHandler.h"
#include "dbwidgets/WorkProgress.h"
#include "exchange/DirectoryExport.h"
#include "exchange/PhoneBook.h"
#include "exchangeui/ImportDialog.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShortcut>

namespace {

// Import and export run beside the window's own connection: its reading thread and its transaction stay
// untouched, and the import's one transaction commits or rolls back on its own.
std::unique_ptr<DbConnection> connectionLike(const DbConnection& main) {
    // Every setting is copied before open(), so the connection opens with the window's database,
    // parameters, dialect and library.
    auto connection = std::make_unique<DbConnection>(nullptr, QStringLiteral("ExchangeConnection"));
    connection->setDatabaseName(main.databaseName());
    connection->setParams(main.params());
    connection->setSqlDialect(main.sqlDialect());
    connection->setLibraryName(main.libraryName());
    // A silent server is given up here too, later: an import commits all its rows in one call.
    connection->setCallLimit(main.callLimit() * 6);
    connection->open();
    return connection;
}

// Their order is the order of the save dialog's filters.
const exchange::ExportFormat kExportFormats[] = {
    exchange::ExportFormat::Csv1251, exchange::ExportFormat::CsvUtf8, exchange::ExportFormat::VCard};

// Builds "caption (*.suffix)"; runExport compares the dialog's chosen filter with these same
// strings to find the format.
QString filterOf(exchange::ExportFormat format) {
    return exchange::exportFormatCaption(format) + QStringLiteral(" (*.") +
           exchange::exportFormatSuffix(format) + QLatin1Char(')');
}

} // namespace

DirectoryExchange::DirectoryExchange(QWidget* window, DbGrid* grid, TDataModule2& dataModule,
                                     DirectoryVariant variant)
    : m_window(window)
    , m_grid(grid)
    , m_dataModule(dataModule)
    , m_variant(variant)
    , m_menu(new QMenu(grid)) {
    // The menu is a child of the grid, so it is deleted with it.
    m_menu->setObjectName(QStringLiteral("exchangeMenu"));
    m_import = m_menu->addAction(QStringLiteral("Импорт…"));
    m_import->setObjectName(QStringLiteral("importAction"));
    m_export = m_menu->addAction(QStringLiteral("Экспорт…"));
    m_export->setObjectName(QStringLiteral("exportAction"));
    m_print = m_menu->addAction(QStringLiteral("Печать…"));
    m_print->setObjectName(QStringLiteral("printAction"));
    // Through the action, Ctrl+P is shown in the menu; the QShortcut on the window below also runs
    // printing.
    m_print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_print->setShortcutVisibleInContextMenu(true);
    connect(m_import, &QAction::triggered, this, [this] { runHandler([this] { runImport(); }); });
    connect(m_export, &QAction::triggered, this, [this] { runHandler([this] { runExport(); }); });
    connect(m_print, &QAction::triggered, this, [this] { runHandler([this] { runPrint(); }); });

    auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), window);
    print->setObjectName(QStringLiteral("printShortcut"));
    connect(print, &QShortcut::activated, this, [this] { runHandler([this] { runPrint(); }); });
    // Menu and Shift+F10 act only while the grid or one of its children has focus, and they open
    // the menu at the current cell.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* menuKey = new QShortcut(keys, grid);
        menuKey->setContext(Qt::WidgetWithChildrenShortcut);
        connect(menuKey, &QShortcut::activated, this, [this] { showMenuAtCurrentCell(); });
    }
    grid->viewport()->installEventFilter(this);

    // Each question returns the chosen path, or an empty string when the dialog is cancelled, and
    // runImport and runExport return at once on an empty one. For Export, selectedFilter comes in
    // as the filter to preselect and goes out as the one chosen.
    m_chooseFile = [this](FileQuestion question, QString* selectedFilter) {
        switch (question) {
        case FileQuestion::Import:
            return QFileDialog::getOpenFileName(
                m_window, QStringLiteral("Импорт абонентов"), QString(),
                QStringLiteral("Абоненты (*.csv *.txt *.tsv *.vcf);;Все файлы (*)"));
        case FileQuestion::Export: {
            QStringList filters;
            for (const auto f : kExportFormats)
                filters << filterOf(f);
            return QFileDialog::getSaveFileName(m_window, QStringLiteral("Экспорт абонентов"),
                                                QStringLiteral("abonenty.csv"),
                                                filters.join(QStringLiteral(";;")), selectedFilter);
        }
        case FileQuestion::Rejected:
            return QFileDialog::getSaveFileName(m_window, QStringLiteral("Отклонённые строки"),
                                                QStringLiteral("otkloneny.csv"),
                                                QStringLiteral("Текст (*.csv *.txt)"));
        }
        return QString();
    };
    m_confirmImport = [](ImportDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    // Paints on a high-resolution A4 printer; every paint request the preview makes runs paint
    // through runHandler, like the menu actions.
    m_showPreview = [this](const std::function<void(QPrinter&)>& paint) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setDocName(QStringLiteral("Телефонный справочник"));
        QPrintPreviewDialog preview(&printer, m_window);
        preview.setWindowTitle(QStringLiteral("Телефонный справочник"));
        // The preview's engine deletes the pages it shows when painting begins: the preview must not paint
        // while the book is laid out with the events running.
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
            preview.setUpdatesEnabled(false);
            runHandler([&] { paint(*p); });
            preview.setUpdatesEnabled(true);
        });
        preview.exec();
    };
}

DirectoryExchange::~DirectoryExchange() {
    if (m_grid)
        m_grid->viewport()->removeEventFilter(this);
}

bool DirectoryExchange::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the viewport's context-menu event so only this menu opens; every
    // other event passes on.
    if (event->type() == QEvent::ContextMenu && m_grid && watched == m_grid->viewport()) {
        showMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return false;
}

void DirectoryExchange::showMenu(const QPoint& globalPos) {
    m_menu->popup(globalPos);
}

void DirectoryExchange::showMenuAtCurrentCell() {
    // Without a current cell the rectangle is invalid and the menu opens at the viewport's centre.
    QRect cell = m_grid->visualRect(m_grid->currentIndex());
    if (!cell.isValid())
        cell = m_grid->viewport()->rect();
    showMenu(m_grid->viewport()->mapToGlobal(cell.center()));
}

QString DirectoryExchange::listedSelect() const {
    // This is the SQL the grid's data set reads with, search included, so requeried, exported and
    // printed rows are the listed ones.
    return m_dataModule.pFIBDataSet1->selectSql();
}

void DirectoryExchange::settleEdit() {
    // A row being typed is stored before its directory is read or changed, as a move to another row would.
    DbDataSet& ds = *m_dataModule.pFIBDataSet1;
    if (ds.state() == DbDataSet::State::Edit || ds.state() == DbDataSet::State::Insert)
        ds.post();
}

void DirectoryExchange::runImport() {
    // The file is asked for first, so cancelling changes nothing, not even the row being edited.
    const QString path = m_chooseFile(FileQuestion::Import, nullptr);
    if (path.isEmpty())
        return;
    settleEdit();
    // Declared before the dialog, so the dialog is destroyed first while the connection it uses
    // still exists.
    const auto connection = connectionLike(*m_dataModule.pFIBDatabase1);
    ImportDialog dialog(m_window, connection->attachment(), path, m_variant,
                        [this] { return m_chooseFile(FileQuestion::Rejected, nullptr); });
    dialog.analyse();
    if (!m_confirmImport(dialog))
        return;
    exchange::ImportSummary summary;
    // A cancelled import shows its message and skips the requery; other exceptions propagate to
    // runHandler.
    try {
        summary = dialog.store(m_window);
    } catch (const exchange::ImportCancelled& e) {
        MessageBoxes::showMessage(e.message(), m_window);
        return;
    }
    // What was stored shows at once, under the search the user had.
    requery(*m_dataModule.pFIBDataSet1, listedSelect());
    QString text = QStringLiteral("Импорт завершён. Добавлено: %1, обновлено: %2, повторов пропущено: %3, "
                                  "отклонено: %4.")
                       .arg(summary.added)
                       .arg(summary.updated)
                       .arg(summary.duplicatesSkipped)
                       .arg(summary.rejected);
    if (summary.cutRows > 0)
        text += QStringLiteral(" Обрезаны значения в строках: %1.").arg(summary.cutRows);
    MessageBoxes::showMessage(text, m_window);
}

void DirectoryExchange::runExport() {
    // Preset to the CP1251 CSV filter, which the dialog preselects; if the returned filter matches
    // none of kExportFormats, options.format keeps its default.
    QString filter = filterOf(exchange::ExportFormat::Csv1251);
    const QString path = m_chooseFile(FileQuestion::Export, &filter);
    if (path.isEmpty())
        return;
    settleEdit();
    exchange::ExportOptions options;
    for (const auto f : kExportFormats)
        if (filter == filterOf(f))
            options.format = f;
    // Groups and photos are exported only from the Personal directory.
    options.withGroups = m_variant == DirectoryVariant::Personal;
    options.withPhoto = m_variant == DirectoryVariant::Personal;
    const auto connection = connectionLike(*m_dataModule.pFIBDatabase1);
    WorkProgress progress(m_window, QStringLiteral("Экспорт"), QStringLiteral("Запись абонентов…"), 0);
    // The select is passed as CP1251 bytes, and progress.step's result goes back to the exporter.
    exchange::exportSubscribers(connection->attachment(), Cp1251::encode(listedSelect()), path, options,
                                [&](qint64 rows) { return progress.step(rows); });
}

void DirectoryExchange::runPrint() {
    settleEdit();
    std::vector<exchange::BookEntry> entries;
    {
        const auto connection = connectionLike(*m_dataModule.pFIBDatabase1);
        WorkProgress progress(m_window, QStringLiteral("Печать"), QStringLiteral("Чтение абонентов…"), 0);
        entries = exchange::readBookEntries(connection->attachment(), Cp1251::encode(listedSelect()),
                                            [&](qint64 rows) { return progress.step(rows); });
    }
    // Taken once, so every repaint of the preview shows the same date.
    const QDate today = QDate::currentDate();
    m_showPreview([&](QPrinter& printer) {
        // Each paint request gets a new progress window, counted in entries.
        WorkProgress progress(m_window, QStringLiteral("Печать"), QStringLiteral("Вёрстка страниц…"),
                              static_cast<qint64>(entries.size()));
        // A page, or the end that writes a whole PDF, takes longer than the window may wait; the printer
        // and the painter belong to the worker until it ends.
        progress.runOnWorker([&](const WorkProgress::WorkerStep& step) {
            QPainter painter;
            if (!painter.begin(&printer))
                throw exchange::ExchangeError(QStringLiteral("Принтер не готов к печати."));
            exchange::paintPhoneBook(painter, printer, entries, today, step);
            painter.end();
        });
    });
}
