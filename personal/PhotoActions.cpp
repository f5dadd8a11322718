/*
 * Implements the main window's photo commands on one field of a dataset, and the open dialog they
 * use. attach gets a path from a PhotoFileChooser, reads the file under a size cap and checks that
 * it decodes before writing and posting. remove and view first check that the current row has a
 * photo. nameFilters turns the pipe-separated filter string into Qt's name filters for the dialog.
 */
#include "personal/PhotoActions.h"

#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbField.h"
#include "dbwidgets/MessageBoxes.h"
#include "forms/RegularFile.h"
#include "personal/DBImages.h"
#include "personal/Form3.h"
#include "personal/PhotoImage.h"
#include "pictures/PictureDecoders.h"

#include <QFileDialog>
#include <QFileInfo>

// Parts are taken in pairs, so a trailing name with no patterns is dropped. Example: "All
// (*.jpg;*.jpeg)|*.jpg;*.jpeg" gives "All (*.jpg *.jpeg)", because the name already lists its
// patterns and only the separators change. A name without them gets " (patterns)" appended.
QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = parts[i + 1];
        QString blankSeparated = patterns;
        blankSeparated.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString listed = QLatin1Char('(') + patterns + QLatin1Char(')');
        if (name.contains(listed))
            name.replace(listed, QLatin1Char('(') + blankSeparated + QLatin1Char(')'));
        else
            name += QStringLiteral(" (") + blankSeparated + QLatin1Char(')');
        filters << name;
    }
    return filters;
}

QString PhotoOpenDialog::chooseFile(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    const QStringList filters = nameFilters(QString::fromUtf8(kFilter));
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    // setDirectory moves only the dialog, not the process's current directory. m_previous changes
    // only on an accepted choice, so a cancel keeps the last folder.
    if (!m_previous.isEmpty()) {
        dialog.setDirectory(QFileInfo(m_previous).absolutePath());
        dialog.selectFile(QFileInfo(m_previous).fileName());
    } else {
        dialog.setDirectory(QDir::currentPath());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_previous = dialog.selectedFiles().first();
    return m_previous;
}

namespace PhotoActions {

QByteArray readPhotoFile(const QString& path) {
    try {
        RegularFile file(path);
        // The size is checked before anything is read. The megabytes shown are rounded up: a file
        // of 268435457 bytes reports 257 against the limit of 256.
        if (file.size() > kMaxPhotoFileBytes)
            throw DbError(QStringLiteral("Файл «%1» слишком велик для фото: %2 МБ, можно не больше %3 МБ.")
                              .arg(path)
                              .arg((file.size() + (1 << 20) - 1) >> 20)
                              .arg(kMaxPhotoFileBytes >> 20));
        return file.readAll();
    } catch (const FileReadError& e) {
        throw DbError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, e.reason()));
    }
}

void attach(DbDataSet& dataSet, const QString& fieldName, PhotoFileChooser& chooser, QWidget* parent) {
    const QString path = chooser.chooseFile(parent);
    if (path.isEmpty())
        return;
    // Only an edit started here is cancelled on a bad picture. A record that was already being
    // edited stays in edit mode with its field untouched.
    const bool startedEditing = !dataSet.isEditing();
    dataSet.edit();
    DbField& field = dataSet.fieldByName(fieldName);
    const QByteArray content = readPhotoFile(path);
    try {
        checkPictureContent(content);
    } catch (...) {
        if (startedEditing)
            dataSet.cancel();
        throw;
    }
    field.setBytes(content);
    dataSet.post();
}

void remove(DbDataSet& dataSet, const QString& fieldName) {
    // isEmpty waits for a first row still to come, which then is the current one.
    if (dataSet.isEmpty() || dataSet.fieldByName(fieldName).isNull()) {
        MessageBoxes::showMessage(QStringLiteral("Удалять уже нечего."));
        return;
    }
    dataSet.edit();
    dataSet.fieldByName(fieldName).clear();
    dataSet.post();
}

void view(DbDataSet& dataSet, const QString& fieldName, TpDBImage& panel, TForm3& window) {
    if (dataSet.isEmpty() || dataSet.fieldByName(fieldName).isNull())
        return;
    window.Image1->setPicture(panel.Picture());
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace PhotoActions
