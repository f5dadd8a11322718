/*
 * Builds the district directory window in code, at a fixed size and position: a lowered strip of
 * six labelled search edits above a data-bound grid with six columns. Every edit's text change
 * goes through runBoxChange, which calls boxChange on the data module's dataset with the current
 * box texts, so DataModule2 must be set before any change fires. Every widget is also collected
 * into m_components so that FormCreate can convert hint line breaks. When the window is activated,
 * focus goes to the grid.
 */
#include "district/GlFrame.h"

#include "data/DataModule2.h"
#include "dataset/DbDataSource.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/RunHandler.h"
#include "dbwidgets/StorableTextInput.h"
#include "dbwidgets/WindowsFonts.h"
#include "forms/Bevel.h"
#include "forms/FormActivation.h"
#include "forms/HintMarkers.h"

#include <QLabel>
#include <QLineEdit>

// Set by the program's parts once the window exists; the destructor clears it only while it still
// points to that window.
TGlFrame* GlFrame = nullptr;

namespace {

// Used for the window and the grid titles; a free MS Sans Serif may be available through
// WindowsFonts::registerFonts.
QFont windowFont() {
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

// The system colour of an active window's border on the original platform's classic scheme.
const QColor kActiveBorder(0xB4, 0xB4, 0xB4);

} // namespace

TGlFrame::TGlFrame(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("GlFrame"));
    setWindowTitle(QStringLiteral(" Телефонный справочник - Зарвикский район"));
    setFont(windowFont());
    // The client area always fits the controls exactly; dragging the frame changes nothing.
    setFixedSize(577, 297);
    move(205, 216);

    // Made before createGrid, which binds the grid to it; its dataset is set later from the data
    // module's ready callback.
    DataSource1 = new DbDataSource(this, QStringLiteral("DataSource1"));
    createSearchStrip();
    createGrid();
    // Tab moves left to right through the six boxes and ends at the grid: six pairwise setTabOrder
    // calls for seven widgets.
    QWidget* order[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, DBGridEh1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    new FormActivation(this, [this] { FormActivate(); });
    // Runs last, after every widget is in m_components, so the hint conversion covers them all.
    FormCreate();
}

TGlFrame::~TGlFrame() {
    if (GlFrame == this)
        GlFrame = nullptr;
}

void TGlFrame::createSearchStrip() {
    Bevel1 = new Bevel(Bevel::LoweredBox, this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(0, 0, 577, 46);
    m_components << Bevel1;

    // The fields are references to the member pointers, so the loop below assigns Label2 to Label8
    // and Edit1 to Edit6 directly.
    struct Box {
        QLabel*& label;
        const char* labelName;
        const char* caption;
        QLineEdit*& edit;
        const char* editName;
        int left;
        int width;
        int maxLength;
        const char* hint;
    };
    // maxLength counts stored characters because StorableTextInput is installed on each edit; for
    // example, the phone box takes at most 5.
    const Box boxes[] = {
        {Label2, "Label2", "№ тел.", Edit1, "Edit1", 8, 41, 5, "Введите номер телефона"},
        {Label4, "Label4", "Ф.И.О. ", Edit2, "Edit2", 56, 129, 25, "Ведите Ф.И.О. (пример: Серов Б.Е.)"},
        {Label5, "Label5", "Улица (Деревня)", Edit3, "Edit3", 192, 113, 20,
         "Введите название улицы, деревни"},
        {Label6, "Label6", "№ дома", Edit4, "Edit4", 312, 41, 3, "Введите номер дома"},
        {Label7, "Label7", "№ кв.", Edit5, "Edit5", 360, 33, 3, "Введите номер квартиры, если есть"},
        {Label8, "Label8", "Пометки", Edit6, "Edit6", 400, 169, 13, "Тут и так все ясно"},
    };
    for (const Box& b : boxes) {
        b.label = new QLabel(QString::fromUtf8(b.caption), this);
        b.label->setObjectName(QString::fromLatin1(b.labelName));
        // Each label sits at y 4 above its edit at y 20, sharing the same left edge.
        b.label->move(b.left, 4);
        b.label->adjustSize();

        b.edit = new QLineEdit(this);
        b.edit->setObjectName(QString::fromLatin1(b.editName));
        b.edit->setGeometry(b.left, 20, b.width, 21);
        b.edit->setMaxLength(b.maxLength);
        b.edit->setToolTip(QString::fromUtf8(b.hint));
        StorableTextInput::install(b.edit);
        m_components << b.label << b.edit;
    }
    // Only the phone box uses Arial, and it is one pixel taller than the other boxes' 21.
    Edit1->setFont(QFont(QStringLiteral("Arial"), 8));
    Edit1->setFixedHeight(22);
    // Every textChanged signal, including one from setText, reruns the search.
    connect(Edit1, &QLineEdit::textChanged, this, &TGlFrame::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TGlFrame::Edit2Change);
    connect(Edit3, &QLineEdit::textChanged, this, &TGlFrame::Edit3Change);
    connect(Edit4, &QLineEdit::textChanged, this, &TGlFrame::Edit4Change);
    connect(Edit5, &QLineEdit::textChanged, this, &TGlFrame::Edit5Change);
    connect(Edit6, &QLineEdit::textChanged, this, &TGlFrame::Edit6Change);
}

void TGlFrame::createGrid() {
    DBGridEh1 = new DbGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(0, 48, 577, 249);
    // Uses bold Tahoma at 8 pt, which WindowsFonts::tahoma draws unsmoothed with full hinting when
    // the real face resolves.
    DBGridEh1->setFont(WindowsFonts::tahoma(8, true));
    DBGridEh1->setTitleFont(windowFont());
    DBGridEh1->setOptions(DbGrid::Editing | DbGrid::Titles | DbGrid::ColumnResize | DbGrid::ColumnLines |
                          DbGrid::RowLines | DbGrid::Tabs | DbGrid::ConfirmDelete | DbGrid::CancelOnExit |
                          DbGrid::HighlightFocus | DbGrid::ClearSelection | DbGrid::Fixed3D |
                          DbGrid::DialogFind);
    struct Column {
        const char* field;
        const char* title;
        int width;
        Qt::Alignment alignment;
        QColor background;
    };
    // Widths add up to 551 inside the 577-pixel grid. A default QColor is passed for columns
    // without a background of their own; only the phone and notes columns are tinted.
    const Column columns[] = {
        {"N_TELEFONA", "№ тел.", 46, Qt::AlignHCenter, Qt::yellow},
        {"FIO", "Ф.И.О.", 134, Qt::AlignLeft, {}},
        {"ULICA", "Улица (деревня)", 119, Qt::AlignLeft, {}},
        {"N_DOMA", "№ дома", 50, Qt::AlignHCenter, {}},
        {"N_KVARTIRI", "№ кв.", 40, Qt::AlignHCenter, {}},
        {"POMETKI", "Пометки", 162, Qt::AlignLeft, kActiveBorder},
    };
    for (const Column& c : columns) {
        DbGridColumn* column =
            DBGridEh1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        // Horizontal alignment comes from the table and vertical alignment is always centred, the
        // same for cells and titles.
        column->setAlignment(c.alignment | Qt::AlignVCenter);
        column->setTitleAlignment(c.alignment | Qt::AlignVCenter);
        column->setBackground(c.background);
    }
    DBGridEh1->setDataSource(DataSource1);
    m_components << DBGridEh1;
}

// The order must match SearchBoxes' members, since it is brace-initialised from Edit1 to Edit6.
SearchBoxes TGlFrame::searchBoxes() const {
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text(), Edit6->text()};
}

void TGlFrame::FormCreate() {
    convertHintLineBreaks(m_components);
}

void TGlFrame::FormActivate() {
    DBGridEh1->setFocus();
}

void TGlFrame::runBoxChange() {
    // boxChange receives a callable that returns the box texts rather than a copy of them. The
    // call dereferences DataModule2 and goes through runHandler.
    runHandler([this] { boxChange(*DataModule2->pFIBDataSet1, [this] { return searchBoxes(); }); });
}

// All six handlers are the same: a change in any box redoes the whole search.
void TGlFrame::Edit1Change() {
    runBoxChange();
}
void TGlFrame::Edit2Change() {
    runBoxChange();
}
void TGlFrame::Edit3Change() {
    runBoxChange();
}
void TGlFrame::Edit4Change() {
    runBoxChange();
}
void TGlFrame::Edit5Change() {
    runBoxChange();
}
void TGlFrame::Edit6Change() {
    runBoxChange();
}
