/*
 * Shows, before anything is stored, how a subscriber file will be read and what importing it would
 * do, and stores it on request. An ImportFile, rebuilt from m_settings by reopen() whenever the
 * reading settings or the column mapping change, feeds DirectoryImport: analyse() runs it without
 * storing to fill the counts and the preview, and store() runs it again, storing. m_summary holds
 * the last analysis; it enables the Import and Save-rejected buttons and feeds saveRejected().
 * m_filling marks the stretch in which reopen() sets the widgets from the file, so the change
 * signals this raises are ignored rather than re-reading the file.
 */
#include "exchangeui/ImportDialog.h"

#include "dbwidgets/RunHandler.h"
#include "dbwidgets/WorkProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace exchange;

namespace {

// Order of the encoding box's items only; reopen() selects an item by its data, the Encoding
// value, so position does not matter.
const Encoding kEncodings[] = {Encoding::Utf8,        Encoding::Utf16Le, Encoding::Utf16Be,
                               Encoding::Windows1251, Encoding::Cp866,   Encoding::Koi8r};

// Each delimiter is stored as the item's data, which reopen() looks up from the file's delimiter
// and readSettingsChanged() reads back into the settings.
const std::pair<QChar, const char*> kDelimiters[] = {{QLatin1Char(';'), "точка с запятой ;"},
                                                     {QLatin1Char(','), "запятая ,"},
                                                     {QLatin1Char('\t'), "табуляция"}};

QString outcomeText(RowOutcome outcome, const PreparedRow& row) {
    switch (outcome) {
    case RowOutcome::Added:
        return row.cutValues > 0 ? QStringLiteral("новый, обрезан") : QStringLiteral("новый");
    case RowOutcome::Updated:
        return row.cutValues > 0 ? QStringLiteral("обновит, обрезан") : QStringLiteral("обновит");
    case RowOutcome::DuplicateSkipped:
        return QStringLiteral("повтор, пропущен");
    case RowOutcome::Rejected:
        return QStringLiteral("отклонён: ") + row.problems.join(QStringLiteral("; "));
    case RowOutcome::Empty:
        return QStringLiteral("пустой");
    }
    // Reached only for a value outside the enumerators handled above; the cell then stays empty.
    return {};
}

} // namespace

// ImportFile is created in reopen() below, so a file that cannot be read makes this constructor
// throw before any signal is connected.
ImportDialog::ImportDialog(QWidget* parent, fb::Attachment& attachment, const QString& path,
                           DirectoryVariant variant, std::function<QString()> chooseRejectedFile)
    : QDialog(parent)
    , m_att(attachment)
    , m_path(path)
    , m_variant(variant)
    , m_chooseRejectedFile(std::move(chooseRejectedFile)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("Импорт абонентов"));
    // Window-modal: only the parent window is blocked while the dialog is open.
    setWindowModality(Qt::WindowModal);
    resize(900, 600);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* fileLabel = new QLabel(path, this);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Файл:"), fileLabel);
    m_format = new QLabel(this);
    form->addRow(QStringLiteral("Формат:"), m_format);
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("encoding"));
    for (const Encoding e : kEncodings)
        m_encoding->addItem(encodingName(e), static_cast<int>(e));
    form->addRow(QStringLiteral("Кодировка:"), m_encoding);
    m_delimiter = new QComboBox(this);
    m_delimiter->setObjectName(QStringLiteral("delimiter"));
    for (const auto& [c, caption] : kDelimiters)
        m_delimiter->addItem(QString::fromUtf8(caption), QVariant(c));
    form->addRow(QStringLiteral("Разделитель:"), m_delimiter);
    m_header = new QCheckBox(QStringLiteral("Первая строка — названия столбцов"), this);
    m_header->setObjectName(QStringLiteral("header"));
    form->addRow(QString(), m_header);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("Столбцы файла (что куда записать):"), this));
    m_columns = new QTableWidget(this);
    m_columns->setObjectName(QStringLiteral("columns"));
    m_columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_columns->setMaximumHeight(170);
    layout->addWidget(m_columns);

    auto* options = new QFormLayout;
    m_duplicates = new QComboBox(this);
    m_duplicates->setObjectName(QStringLiteral("duplicates"));
    m_duplicates->addItem(QStringLiteral("пропускать"), static_cast<int>(Duplicates::Skip));
    m_duplicates->addItem(QStringLiteral("добавлять всё равно"), static_cast<int>(Duplicates::Add));
    m_duplicates->addItem(QStringLiteral("обновлять остальные поля (пустые не затирают)"),
                          static_cast<int>(Duplicates::Update));
    options->addRow(QStringLiteral("Повторы (тот же телефон и ФИО):"), m_duplicates);
    m_fit = new QComboBox(this);
    m_fit->setObjectName(QStringLiteral("fit"));
    m_fit->addItem(QStringLiteral("пропускать такие строки"), false);
    m_fit->addItem(QStringLiteral("обрезать значения по полю"), true);
    options->addRow(QStringLiteral("Значения, которые не помещаются:"), m_fit);
    m_splitAddress = new QCheckBox(QStringLiteral("Делить адрес на улицу, дом и квартиру"), this);
    m_splitAddress->setObjectName(QStringLiteral("splitAddress"));
    m_splitAddress->setChecked(true);
    options->addRow(QString(), m_splitAddress);
    layout->addLayout(options);

    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("counts"));
    m_counts->setWordWrap(true);
    layout->addWidget(m_counts);
    layout->addWidget(new QLabel(QStringLiteral("Первые строки, как они будут записаны:"), this));
    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_preview, 1);

    auto* buttons = new QHBoxLayout;
    m_saveRejected = new QPushButton(QStringLiteral("Сохранить отклонённые…"), this);
    m_saveRejected->setObjectName(QStringLiteral("saveRejected"));
    buttons->addWidget(m_saveRejected);
    buttons->addStretch(1);
    m_importButton = new QPushButton(QStringLiteral("Импортировать"), this);
    m_importButton->setObjectName(QStringLiteral("import"));
    m_importButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_importButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Runs before the connections below, so filling the widgets from the guessed settings triggers
    // no handler; the first analysis is left to an explicit analyse() call.
    reopen(false);

    connect(m_importButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each handler goes through runHandler, including saveRejected(), which throws ExchangeError
    // when the file cannot be written.
    connect(m_saveRejected, &QPushButton::clicked, this, [this] { runHandler([this] { saveRejected(); }); });
    const auto settingsChanged = [this] { runHandler([this] { readSettingsChanged(); }); };
    connect(m_encoding, &QComboBox::currentIndexChanged, this, settingsChanged);
    connect(m_delimiter, &QComboBox::currentIndexChanged, this, settingsChanged);
    connect(m_header, &QCheckBox::toggled, this, settingsChanged);
    const auto optionsChanged = [this] { runHandler([this] { analyse(); }); };
    connect(m_duplicates, &QComboBox::currentIndexChanged, this, optionsChanged);
    connect(m_fit, &QComboBox::currentIndexChanged, this, optionsChanged);
    connect(m_splitAddress, &QCheckBox::toggled, this, optionsChanged);
}

ImportDialog::~ImportDialog() = default;

// Groups and photo are imported only for the Personal variant, matching the extra columns
// fillColumns() and fillPreview() offer for it.
ImportOptions ImportDialog::options() const {
    ImportOptions o;
    o.duplicates = static_cast<Duplicates>(m_duplicates->currentData().toInt());
    o.cutValues = m_fit->currentData().toBool();
    o.splitAddress = m_splitAddress->isChecked();
    o.withGroups = m_variant == DirectoryVariant::Personal;
    o.withPhoto = m_variant == DirectoryVariant::Personal;
    return o;
}

QComboBox* ImportDialog::mappingBox(int column) const {
    return qobject_cast<QComboBox*>(m_columns->cellWidget(0, column));
}

// keepMapping false passes an empty mapping to ImportFile, so the columns' fields come from the
// file as opened; true keeps the mapping the user chose.
void ImportDialog::reopen(bool keepMapping) {
    if (!keepMapping)
        m_settings.mapping.clear();
    m_file = std::make_unique<ImportFile>(m_path, m_settings);
    // Set before the setCurrentIndex/setChecked calls below, which emit the change signals
    // connected in the constructor; readSettingsChanged(), mappingChanged() and analyse() return
    // at once while it is set.
    m_filling = true;
    const bool csv = m_file->format() == FileFormat::Csv;
    m_format->setText(csv ? QStringLiteral("CSV (текст со столбцами)") : QStringLiteral("vCard (карточки)"));
    m_encoding->setCurrentIndex(m_encoding->findData(static_cast<int>(m_file->encoding())));
    m_delimiter->setCurrentIndex(m_delimiter->findData(QVariant(m_file->delimiter())));
    m_header->setChecked(m_file->hasHeader());
    m_delimiter->setEnabled(csv);
    m_header->setEnabled(csv);
    m_columns->setEnabled(csv);
    m_splitAddress->setEnabled(true);
    fillColumns();
    m_filling = false;
}

// Row 0 holds one field box per column and rows 1 to 5 show the first records; for example 3
// columns and 10 records give 3 boxes and 6 rows, 2 records give 3 rows. A vCard file has no
// columns, so the table is emptied.
void ImportDialog::fillColumns() {
    m_columns->clear();
    if (m_file->format() != FileFormat::Csv) {
        m_columns->setRowCount(0);
        m_columns->setColumnCount(0);
        return;
    }
    const int columns = m_file->columnCount();
    const auto& records = m_file->firstRecords();
    const int rows = static_cast<int>(std::min<std::size_t>(records.size(), 5));
    m_columns->setColumnCount(columns);
    m_columns->setRowCount(rows + 1);
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << (c < m_file->headerCells().size() ? m_file->headerCells()[c]
                                                    : QStringLiteral("Столбец %1").arg(c + 1));
    m_columns->setHorizontalHeaderLabels(titles);
    QStringList rowTitles{QStringLiteral("поле")};
    for (int r = 0; r < rows; ++r)
        rowTitles << QString::number(r + 1);
    m_columns->setVerticalHeaderLabels(rowTitles);
    std::vector<Field> fields = {Field::Ignore, Field::Phone, Field::Name,  Field::Street,
                                 Field::House,  Field::Flat,  Field::Notes, Field::Address};
    // The four group fields exist only in the Personal directory.
    if (m_variant == DirectoryVariant::Personal)
        fields.insert(fields.end(), {Field::Friends, Field::Work, Field::Relatives, Field::Study});
    for (int c = 0; c < columns; ++c) {
        auto* box = new QComboBox(m_columns);
        box->setObjectName(QStringLiteral("field%1").arg(c));
        for (const Field f : fields)
            box->addItem(captionOf(f), static_cast<int>(f));
        // A mapped field absent from this variant's list gives findData -1, and the box falls back
        // to index 0, Field::Ignore.
        const Field mapped = m_file->mapping()[static_cast<std::size_t>(c)];
        const int at = box->findData(static_cast<int>(mapped));
        box->setCurrentIndex(at < 0 ? 0 : at);
        connect(box, &QComboBox::currentIndexChanged, this,
                [this] { runHandler([this] { mappingChanged(); }); });
        m_columns->setCellWidget(0, c, box);
        for (int r = 0; r < rows; ++r) {
            const QStringList& cells = records[static_cast<std::size_t>(r)];
            // A record shorter than the widest row shows empty cells for its missing columns.
            m_columns->setItem(r + 1, c, new QTableWidgetItem(c < cells.size() ? cells[c] : QString()));
        }
    }
    m_columns->resizeColumnsToContents();
}

// Encoding, delimiter and header are taken from the boxes, and the mapping is dropped, since
// another delimiter or header can change the columns themselves; the file is reopened and analysed
// anew.
void ImportDialog::readSettingsChanged() {
    if (m_filling)
        return;
    m_settings.encoding = static_cast<Encoding>(m_encoding->currentData().toInt());
    m_settings.delimiter = m_delimiter->currentData().toChar();
    m_settings.header = m_header->isChecked();
    reopen(false);
    analyse();
}

// The mapping is rebuilt from every column's box, and the file's current encoding, delimiter and
// header are copied into the settings, so reopening keeps the same reading, guessed values
// included, and changes only where the columns go.
void ImportDialog::mappingChanged() {
    if (m_filling)
        return;
    m_settings.mapping.clear();
    for (int c = 0; c < m_columns->columnCount(); ++c)
        m_settings.mapping.push_back(static_cast<Field>(mappingBox(c)->currentData().toInt()));
    m_settings.encoding = m_file->encoding();
    m_settings.delimiter = m_file->delimiter();
    m_settings.header = m_file->hasHeader();
    reopen(true);
    analyse();
}

// The summary is cleared and both buttons disabled first, so a cancelled or failed check leaves
// nothing to store or save from an earlier analysis.
void ImportDialog::analyse() {
    if (m_filling)
        return;
    m_summary.reset();
    m_importButton->setEnabled(false);
    m_saveRejected->setEnabled(false);
    try {
        WorkProgress progress(this, QStringLiteral("Импорт"), QStringLiteral("Проверка файла…"),
                              m_file->size());
        DirectoryImport import(m_att, options());
        const auto source = m_file->records();
        // false runs the import without storing; each progress step gets the position in the file
        // and returns progress.step's result, through which Cancel ends the run with
        // ImportCancelled.
        m_summary = import.run(
            *source, false, [&](qint64 position) { return progress.step(position); }, 50);
    } catch (const ImportCancelled&) {
        m_counts->setText(
            QStringLiteral("Проверка файла прервана: выберите настройки заново или закройте окно."));
        // Called with no summary, this leaves the preview with its headers and no rows.
        fillPreview();
        return;
    } catch (const ExchangeError& e) {
        // The file cannot be read as now set (an open quote with this delimiter): say so, store nothing.
        m_counts->setText(QStringLiteral("Файл так не читается: ") + e.message());
        fillPreview();
        return;
    }
    const ImportSummary& s = *m_summary;
    QString counts = QStringLiteral("Новых: %1, обновится: %2, повторов пропущено: %3, отклонено: %4")
                         .arg(s.added)
                         .arg(s.updated)
                         .arg(s.duplicatesSkipped)
                         .arg(s.rejected);
    if (s.cutRows > 0)
        counts += QStringLiteral(", с обрезанными значениями: %1").arg(s.cutRows);
    if (s.empty > 0)
        counts += QStringLiteral(", пустых: %1").arg(s.empty);
    counts += QLatin1Char('.');
    // At most three rejected lines are listed: with 5 rejects, lines for the first three and then
    // "…".
    for (std::size_t i = 0; i < std::min<std::size_t>(s.rejects.size(), 3); ++i)
        counts += QStringLiteral("\nСтрока %1: %2").arg(s.rejects[i].line).arg(s.rejects[i].reason);
    if (s.rejects.size() > 3)
        counts += QStringLiteral("\n…");
    m_counts->setText(counts);
    // Import is offered only when something would be added or updated: 0 new, 0 updated and 4
    // rejected leaves it disabled and Save-rejected enabled.
    m_importButton->setEnabled(s.added + s.updated > 0);
    m_saveRejected->setEnabled(s.rejected > 0);
    fillPreview();
}

// Columns are the line number, the outcome, then one per text field; the Personal variant adds the
// groups and a photo mark. Captions come from Field values 0 onward, in the order texts and groups
// are indexed below.
void ImportDialog::fillPreview() {
    m_preview->clear();
    QStringList titles{QStringLiteral("Строка"), QStringLiteral("Итог")};
    int fields = kTextFields;
    if (m_variant == DirectoryVariant::Personal)
        fields += kGroups;
    for (int f = 0; f < fields; ++f)
        titles << captionOf(static_cast<Field>(f));
    if (m_variant == DirectoryVariant::Personal)
        titles << captionOf(Field::Photo);
    m_preview->setColumnCount(static_cast<int>(titles.size()));
    m_preview->setHorizontalHeaderLabels(titles);
    if (!m_summary) {
        m_preview->setRowCount(0);
        return;
    }
    // Only the rows the analysis kept for preview are shown, not every row of the file.
    const auto& rows = m_summary->preview;
    m_preview->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& [row, outcome] = rows[static_cast<std::size_t>(r)];
        m_preview->setItem(r, 0, new QTableWidgetItem(QString::number(row.line)));
        m_preview->setItem(r, 1, new QTableWidgetItem(outcomeText(outcome, row)));
        for (int f = 0; f < kTextFields; ++f)
            m_preview->setItem(
                r, 2 + f,
                new QTableWidgetItem(row.subscriber.texts[static_cast<std::size_t>(f)].value_or(QString())));
        if (m_variant == DirectoryVariant::Personal) {
            for (int g = 0; g < kGroups; ++g)
                m_preview->setItem(r, 2 + kTextFields + g,
                                   new QTableWidgetItem(QString::number(
                                       row.subscriber.groups[static_cast<std::size_t>(g)].value_or(0))));
            m_preview->setItem(
                r, 2 + kTextFields + kGroups,
                new QTableWidgetItem(row.subscriber.photo ? QStringLiteral("есть") : QString()));
        }
    }
    m_preview->resizeColumnsToContents();
}

// Does nothing without a summary, with no rejects, or when the chooser is missing or returns an
// empty path, which is taken as the user declining.
void ImportDialog::saveRejected() {
    if (!m_summary || m_summary->rejects.empty())
        return;
    const QString path = m_chooseRejectedFile ? m_chooseRejectedFile() : QString();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ExchangeError(QStringLiteral("Файл «%1» не записывается: %2").arg(path, file.errorString()));
    // UTF-8 with a byte-order mark: spreadsheets and editors read it right whatever the file's encoding was.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + rejectedText(*m_summary).toUtf8();
    // A short write counts as failure as well as an error: the number of bytes written must equal
    // the whole buffer.
    if (file.write(bytes) != bytes.size())
        throw ExchangeError(QStringLiteral("Ошибка записи в файл «%1»: %2").arg(path, file.errorString()));
}

// Reads the file again from its start with the options now set and stores; progress goes to the
// window given, and there is no preview limit here.
ImportSummary ImportDialog::store(QWidget* progressWindow) {
    WorkProgress progress(progressWindow, QStringLiteral("Импорт"), QStringLiteral("Запись абонентов…"),
                          m_file->size());
    DirectoryImport import(m_att, options());
    const auto source = m_file->records();
    return import.run(*source, true, [&](qint64 position) { return progress.step(position); });
}
