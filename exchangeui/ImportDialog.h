#pragma once

#include "data/DataModule2.h"
#include "exchange/DirectoryImport.h"
#include "exchange/ImportFile.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace fb {
class Attachment;
}

// What an import will do, before it does it: the file's format, encoding (guessed; another can be picked and
// the preview follows at once), delimiter and header, which column goes where, what happens to duplicates and
// to values that do not fit, the counts and the first rows as they will be stored. The rejected records can
// be saved to a file.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // Throws ExchangeError for a file that cannot be read at all.
    ImportDialog(QWidget* parent, fb::Attachment& attachment, const QString& path, DirectoryVariant variant,
                 std::function<QString()> chooseRejectedFile);
    ~ImportDialog() override;

    // Reads the whole file as now set and shows what the import would do (with progress and Cancel).
    void analyse();
    // Stores as set, in one transaction (with progress; ImportCancelled when cancelled).
    exchange::ImportSummary store(QWidget* progressWindow);

    const std::optional<exchange::ImportSummary>& summary() const { return m_summary; }
    exchange::ImportOptions options() const;
    const exchange::ImportFile& file() const { return *m_file; }

    QComboBox* encodingBox() const { return m_encoding; }
    QComboBox* delimiterBox() const { return m_delimiter; }
    QCheckBox* headerBox() const { return m_header; }
    QComboBox* duplicatesBox() const { return m_duplicates; }
    QComboBox* fitBox() const { return m_fit; }
    QCheckBox* splitAddressBox() const { return m_splitAddress; }
    QTableWidget* columnsTable() const { return m_columns; }
    QTableWidget* previewTable() const { return m_preview; }
    QLabel* countsLabel() const { return m_counts; }
    QPushButton* importButton() const { return m_importButton; }
    QPushButton* saveRejectedButton() const { return m_saveRejected; }
    // The field of a column's box, for tests.
    QComboBox* mappingBox(int column) const;

    void saveRejected();

private:
    void reopen(bool keepMapping);
    void fillColumns();
    void fillPreview();
    void readSettingsChanged();
    void mappingChanged();

    fb::Attachment& m_att;
    QString m_path;
    DirectoryVariant m_variant;
    std::function<QString()> m_chooseRejectedFile;
    exchange::ReadSettings m_settings;
    std::unique_ptr<exchange::ImportFile> m_file;
    std::optional<exchange::ImportSummary> m_summary;
    bool m_filling = false;

    QLabel* m_format;
    QComboBox* m_encoding;
    QComboBox* m_delimiter;
    QCheckBox* m_header;
    QTableWidget* m_columns;
    QComboBox* m_duplicates;
    QComboBox* m_fit;
    QCheckBox* m_splitAddress;
    QLabel* m_counts;
    QTableWidget* m_preview;
    QPushButton* m_saveRejected;
    QPushButton* m_importButton;
};
