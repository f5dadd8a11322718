#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DbDataSet;
class QWidget;
class TpDBImage;
class TForm3;

// Asks the user for the picture file to attach; the handler calls it, tests answer it.
class PhotoFileChooser {
public:
    virtual ~PhotoFileChooser() = default;
    // The chosen file's full path, or an empty string when the user cancelled.
    virtual QString chooseFile(QWidget* parent) = 0;
};

// The open dialog: JPEG files, the first filter selected, one file. It opens where the previous
// file was chosen and leaves the process's current directory alone (relative names such as the
// glyph files and the database keep resolving where they did).
class PhotoOpenDialog : public PhotoFileChooser {
public:
    static constexpr const char* kFilter =
        "All (*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg";

    QString chooseFile(QWidget* parent) override;

private:
    QString m_previous;
};

// "Name|patterns|Name|patterns" as the name filters of a Qt file dialog, which separates
// patterns by blanks.
QStringList nameFilters(const QString& filter);

// The photo actions of the main window on the current record of the directory dataset.
namespace PhotoActions {

// Photo files beyond this size are refused before they are read.
constexpr qint64 kMaxPhotoFileBytes = 256LL * 1024 * 1024;

// The chosen file's bytes. Only a regular file is read, and nothing waits on it: a FIFO, a device or
// a folder is refused as a file that cannot be opened, a file over the limit with its size.
QByteArray readPhotoFile(const QString& path);

// Chooses a file, edits the record, stores the file's bytes unchanged in the field and posts.
// Content that fails to decode is reported and stores nothing: the row is left as before.
void attach(DbDataSet& dataSet, const QString& field, PhotoFileChooser& chooser, QWidget* parent);
// Clears the field and posts; with no photo it says "Удалять уже нечего.".
void remove(DbDataSet& dataSet, const QString& field);
// Hands a copy of the panel's picture to the photo window and shows it in front.
void view(DbDataSet& dataSet, const QString& field, TpDBImage& panel, TForm3& window);

} // namespace PhotoActions
