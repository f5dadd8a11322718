#pragma once

#include "data/DataModule2.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DbGrid;
class QMenu;
class QAction;
class QWidget;
class ImportDialog;

// Subscribers in and out of a directory window: the grid's context menu (right button, the Menu key,
// Shift+F10) with "Импорт…", "Экспорт…" and "Печать…", and Ctrl+P. The window's layout, handlers and
// statements stay as they are: import and export run on a connection of their own; after an import the grid
// re-queries its current statement.
class DirectoryExchange : public QObject {
    Q_OBJECT
public:
    DirectoryExchange(QWidget* window, DbGrid* grid, TDataModule2& dataModule, DirectoryVariant variant);
    ~DirectoryExchange() override;

    QMenu* menu() const { return m_menu; }
    QAction* importAction() const { return m_import; }
    QAction* exportAction() const { return m_export; }
    QAction* printAction() const { return m_print; }

    void runImport();
    void runExport();
    void runPrint();

    // What the user is asked; tests put their own answers. Open: the file to import. Save: the file to write
    // and the filter chosen (caption of the export format) for exports, or a file for the rejected records.
    enum class FileQuestion { Import, Export, Rejected };
    using FileChooser = std::function<QString(FileQuestion question, QString* selectedFilter)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Shows the import dialog; true to store. Default: the dialog's own exec().
    void setImportConfirmation(std::function<bool(ImportDialog&)> confirm) {
        m_confirmImport = std::move(confirm);
    }
    // Shows the print preview for the painter given; default: QPrintPreviewDialog.
    using PreviewShower = std::function<void(const std::function<void(class QPrinter&)>& paint)>;
    void setPreviewShower(PreviewShower show) { m_showPreview = std::move(show); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QPoint& globalPos);
    void showMenuAtCurrentCell();
    QString listedSelect() const; // the grid's statement as it reads now
    void settleEdit();

    QPointer<QWidget> m_window;
    QPointer<DbGrid> m_grid;
    TDataModule2& m_dataModule;
    DirectoryVariant m_variant;
    QMenu* m_menu;
    QAction* m_import;
    QAction* m_export;
    QAction* m_print;
    FileChooser m_chooseFile;
    std::function<bool(ImportDialog&)> m_confirmImport;
    PreviewShower m_showPreview;
};
