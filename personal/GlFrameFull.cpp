/*
 * Builds the main phone-book window by hand: a fixed 145-pixel left panel with the photo, group
 * and membership buttons, and a stretching right panel with six search boxes, a navigator and the
 * grid, all bound to DataSource1. Every search box change runs boxChange on DataModule2's data set
 * with the boxes' current texts. Group and membership clicks go to a GroupViews object built from
 * the controls, and photo actions go to PhotoActions. Every handler runs through runHandler, and
 * m_components collects the window's own controls in creation order for hint conversion.
 */
#include "personal/GlFrameFull.h"

#include "data/DataModule2.h"
#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbDataSource.h"
#include "dbwidgets/BalloonHints.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/DbNavigator.h"
#include "dbwidgets/RunHandler.h"
#include "dbwidgets/StorableTextInput.h"
#include "dbwidgets/WindowsFonts.h"
#include "forms/Anchors.h"
#include "forms/Bevel.h"
#include "forms/FormActivation.h"
#include "forms/HintMarkers.h"
#include "personal/DBImages.h"
#include "personal/Form3.h"
#include "personal/GroupViews.h"
#include "personal/PhotoActions.h"

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

// Assigned outside this file; the destructor clears it only while it still points at this window.
TGlFrameFull* GlFrameFull = nullptr;

namespace {

QFont windowFont() {
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}
QFont tahoma(bool bold = false) {
    return WindowsFonts::tahoma(8, bold);
}

// The membership buttons' built-in glyph: a green plus on a transparent ground.
QIcon greenPlus() {
    // In the 23 x 21 glyph the vertical bar covers x 10–12 and y 5–15, and the horizontal bar
    // covers x 6–16 and y 9–11; they cross at the centre.
    QPixmap pm(23, 21);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(10, 5, 3, 11, QColor(0, 128, 0));
    p.fillRect(6, 9, 11, 3, QColor(0, 128, 0));
    return QIcon(pm);
}

// The remove-photo glyph: an 11 x 4 red bar.
QIcon redMinus() {
    QPixmap pm(23, 21);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // The bar covers x 6–16 and y 8–11, centred in the 23 x 21 glyph.
    p.fillRect(6, 8, 11, 4, Qt::red);
    return QIcon(pm);
}

} // namespace

TGlFrameFull::TGlFrameFull(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("GlFrameFull"));
    setWindowTitle(QStringLiteral("Персональный телефонный справочник ZaRVIK - v.0.1.a"));
    setFont(windowFont());
    setAutoFillBackground(true);

    auto* client = new QWidget(this);
    auto* split = new QHBoxLayout(client);
    // No margins or spacing, so the two panels meet edge to edge.
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The left panel keeps its width, and the right panel takes every extra pixel through its
    // stretch factor of 1.
    Panel1->setFixedWidth(145);
    ClPan = new QWidget(client);
    ClPan->setObjectName(QStringLiteral("ClPan"));
    // Sized before its children exist, so the Anchors built in createGridArea takes ClPan's size
    // at that moment as its design size.
    ClPan->resize(660, 399);
    split->addWidget(Panel1);
    split->addWidget(ClPan, 1);
    setCentralWidget(client);
    m_components << Panel1 << ClPan;

    // Created first because the image control, the navigator and the grid are bound to it as they
    // are built.
    DataSource1 = new DbDataSource(this, QStringLiteral("DataSource1"));
    // Order matters: the grid area anchors Edit6, which the search strip creates, and setTabOrder
    // and connectGroupBox below need every control to exist.
    createLeftPanel();
    createSearchStrip();
    createGridArea();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    setStatusBar(StatusBar1);
    m_components << StatusBar1;

    RzBalloonHints1 = new BalloonHints(this);
    RzBalloonHints1->setObjectName(QStringLiteral("RzBalloonHints1"));

    setTabOrder();
    connectGroupBox();
    resize(805, 418);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(813 / 2, 445 / 2));

    // Owned by the window; it calls FormActivate, which focuses the grid, at the first activation
    // and on returns from the program's own windows.
    new FormActivation(this, [this] { FormActivate(); });
    // Runs last, once every control and its hint exists.
    FormCreate();
}

TGlFrameFull::~TGlFrameFull() {
    if (GlFrameFull == this)
        GlFrameFull = nullptr;
}

void TGlFrameFull::createLeftPanel() {
    Bevel1 = new Bevel(Bevel::BottomLine, Panel1);
    // Starts above and left of the panel; its etched bottom line lands at panel rows 21 and 22,
    // below the caption.
    Bevel1->setGeometry(-3, -2, 121, 25);

    Label3 = new QLabel(QStringLiteral("www.zarvik.ru"), Panel1);
    Label3->setGeometry(4, 5, 100, 14);
    QFont arial(QStringLiteral("Arial"), 8);
    arial.setBold(true);
    Label3->setFont(arial);
    QPalette grey = Label3->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    Label3->setPalette(grey);

    Label1 = new QLabel(QStringLiteral("Фото ( 130x130 px)"), Panel1);
    Label1->setGeometry(8, 52, 95, 13);

    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setText(QStringLiteral("-"));
    SpeedButton2->setIcon(redMinus());
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SpeedButton2->setAutoRaise(true);
    // NoFocus keeps clicks on these buttons from taking the focus.
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    SpeedButton2->setGeometry(115, 57, 23, 12);
    SpeedButton2->setToolTip(QStringLiteral("Удалить фото"));

    // Runs through runHandler, so an error shows in the error box instead of unwinding through the
    // signal.
    connect(SpeedButton2, &QToolButton::clicked, this,
            [this] { runHandler([this] { SpeedButton2Click(); }); });

    pDBImage1 = new TpDBImage(Panel1);
    pDBImage1->setGeometry(8, 68, 130, 130);
    pDBImage1->setDataSource(DataSource1);
    pDBImage1->setDataField(QStringLiteral("FOTO"));
    pDBImage1->setStretch(true);
    // Turning the tab stop off sets NoFocus, as on the panel's buttons.
    pDBImage1->setTabStop(false);
    connect(pDBImage1, &TpDBImage::clicked, this, [this] { runHandler([this] { pDBImage1Click(); }); });
    // The open dialog lives as long as the window and is handed to PhotoActions::attach when the
    // grid's photo button is clicked.
    OD = std::make_unique<PhotoOpenDialog>();

    GroupBox1 = new QGroupBox(QStringLiteral("Группы"), Panel1);
    GroupBox1->setGeometry(9, 208, 129, 184);

    // Builds a push button inside the group box with no focus; the group buttons are 91 wide,
    // leaving x 99 free for the membership buttons.
    auto button = [this](const QString& caption, const QString& hint, QRect geometry) {
        auto* b = new QPushButton(caption, GroupBox1);
        b->setGeometry(geometry);
        b->setToolTip(hint);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    BitBtn6 = button(QStringLiteral("Вся база"), QStringLiteral("Показать все записи в базе данных"),
                     {8, 23, 113, 21});
    const QString showGroup = QStringLiteral("Показать состав группы");
    BitBtn1 = button(QStringLiteral("Друзья"), showGroup, {8, 47, 91, 21});
    BitBtn2 = button(QStringLiteral("Работа"), showGroup, {8, 71, 91, 21});
    BitBtn3 = button(QStringLiteral("Родственники"), showGroup, {8, 95, 91, 21});
    BitBtn4 = button(QStringLiteral("Учеба"), showGroup, {8, 119, 91, 21});

    // Each membership button sits on the same row as its group button: tops 47, 71, 95 and 119, 24
    // pixels apart.
    auto member = [this](const QString& group, int top) {
        auto* b = new QToolButton(GroupBox1);
        b->setText(QStringLiteral("+"));
        b->setIcon(greenPlus());
        b->setIconSize({23, 21});
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setGeometry(99, top, 23, 21);
        b->setToolTip(QStringLiteral("Добавить/Удалить абонента в группу \"%1\"").arg(group));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButton1 = member(QStringLiteral("Друзья"), 47);
    SpeedButton3 = member(QStringLiteral("Работа"), 71);
    SpeedButton5 = member(QStringLiteral("Родственники"), 95);
    SpeedButton7 = member(QStringLiteral("Учеба"), 119);

    BitBtn5 = button(QStringLiteral("Очистить группы"), QStringLiteral("Очистка групп"), {8, 150, 114, 21});
    QFont bold = windowFont();
    bold.setBold(true);
    BitBtn5->setFont(bold);
    QPalette maroon = BitBtn5->palette();
    maroon.setColor(QPalette::ButtonText, QColor(0x80, 0, 0));
    BitBtn5->setPalette(maroon);

    // Named in one pass, which also appends them to m_components in exactly this order, the
    // window's component order.
    const std::pair<QWidget*, const char*> named[] = {{Bevel1, "Bevel1"},
                                                      {Label3, "Label3"},
                                                      {Label1, "Label1"},
                                                      {SpeedButton2, "SpeedButton2"},
                                                      {pDBImage1, "pDBImage1"},
                                                      {GroupBox1, "GroupBox1"},
                                                      {BitBtn6, "BitBtn6"},
                                                      {BitBtn1, "BitBtn1"},
                                                      {BitBtn2, "BitBtn2"},
                                                      {BitBtn3, "BitBtn3"},
                                                      {BitBtn4, "BitBtn4"},
                                                      {SpeedButton1, "SpeedButton1"},
                                                      {SpeedButton3, "SpeedButton3"},
                                                      {SpeedButton5, "SpeedButton5"},
                                                      {SpeedButton7, "SpeedButton7"},
                                                      {BitBtn5, "BitBtn5"}};
    for (const auto& [w, name] : named) {
        w->setObjectName(QString::fromLatin1(name));
        m_components << w;
    }
}

void TGlFrameFull::createSearchStrip() {
    struct Box {
        // Label and edit are references to the window's member pointers, so the loop below assigns
        // the members directly.
        QLabel*& label;
        const char* labelName;
        int labelLeft;
        int labelWidth; // 0: as wide as the text
        const char* caption;
        QLineEdit*& edit;
        const char* editName;
        int left;
        int width;
        int maxLength;
        const char* hint;
    };
    const Box boxes[] = {
        {Label2, "Label2", 0, 0, "№ д.тел.", Edit1, "Edit1", 0, 41, 5, "Введите номер телефона"},
        {Label4, "Label4", 48, 39, "Ф.И.О. ", Edit2, "Edit2", 48, 185, 25,
         "Ведите Ф.И.О. (пример: Серов Б.Е.)"},
        {Label5, "Label5", 241, 86, "Улица (Деревня)", Edit3, "Edit3", 240, 153, 20,
         "Введите название улицы, деревни"},
        {Label6, "Label6", 400, 40, "№ дома", Edit4, "Edit4", 400, 41, 3, "Введите номер дома"},
        {Label7, "Label7", 448, 0, "№ кв.", Edit5, "Edit5", 448, 33, 3, "Введите номер квартиры, если есть"},
        {Label8, "Label8", 488, 0, "Пометки", Edit6, "Edit6", 488, 165, 13, "Тут и так все ясно"},
    };
    for (const Box& b : boxes) {
        b.label = new QLabel(QString::fromUtf8(b.caption), ClPan);
        b.label->setObjectName(QString::fromLatin1(b.labelName));
        // A zero label width takes the caption's size hint, as for Label2, Label7 and Label8.
        const int width = b.labelWidth ? b.labelWidth : b.label->sizeHint().width();
        b.label->setGeometry(b.labelLeft, 4, width, 13);

        b.edit = new QLineEdit(ClPan);
        b.edit->setObjectName(QString::fromLatin1(b.editName));
        b.edit->setGeometry(b.left, 20, b.width, 21);
        // The fixed height keeps each box at 21 pixels whatever the font's size hint suggests.
        b.edit->setFixedHeight(21);
        b.edit->setFont(tahoma());
        // Caps input per box: for example 5 characters for the phone number and 3 for the house
        // and flat numbers.
        b.edit->setMaxLength(b.maxLength);
        b.edit->setToolTip(QString::fromUtf8(b.hint));
        StorableTextInput::install(b.edit);
        m_components << b.label << b.edit;
    }
    // All six boxes run the same search, so a change in any one refilters using all six texts.
    connect(Edit1, &QLineEdit::textChanged, this, &TGlFrameFull::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TGlFrameFull::Edit2Change);
    connect(Edit3, &QLineEdit::textChanged, this, &TGlFrameFull::Edit3Change);
    connect(Edit4, &QLineEdit::textChanged, this, &TGlFrameFull::Edit4Change);
    connect(Edit5, &QLineEdit::textChanged, this, &TGlFrameFull::Edit5Change);
    connect(Edit6, &QLineEdit::textChanged, this, &TGlFrameFull::Edit6Change);
}

void TGlFrameFull::createGridArea() {
    Label9 = new QLabel(QStringLiteral("Вся база"), ClPan);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->move(0, 51);
    // Width follows the caption.
    Label9->adjustSize();

    Label10 = new QLabel(QStringLiteral("Навигационная панель -->"), ClPan);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setGeometry(365, 51, 133, 13);

    Bevel2 = new Bevel(Bevel::TopLine, ClPan);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    // The top line and the left line meet at x 503, framing the navigator's top-left corner.
    Bevel2->setGeometry(503, 47, 160, 4);
    Bevel3 = new Bevel(Bevel::LeftLine, ClPan);
    Bevel3->setObjectName(QStringLiteral("Bevel3"));
    Bevel3->setGeometry(503, 48, 9, 25);

    DBNavigator1 = new DbNavigator(ClPan);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(512, 49, 140, 19);
    DBNavigator1->setDataSource(DataSource1);
    DBNavigator1->setVisibleButtons(DbNavigator::First | DbNavigator::Prior | DbNavigator::Next |
                                    DbNavigator::Last | DbNavigator::Insert | DbNavigator::Delete |
                                    DbNavigator::Refresh);
    DBNavigator1->setHints({QStringLiteral("В начало"), QStringLiteral("Предыдущая"),
                            QStringLiteral("Следующая"), QStringLiteral("В конец"),
                            QStringLiteral("Вставить"), QStringLiteral("Удалить "),
                            QStringLiteral("Редактировать"), QStringLiteral("Сохранить"),
                            QStringLiteral("Отменить"), QStringLiteral("Обновить")});

    DBGridEh1 = new DbGrid(ClPan);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(0, 68, 655, 334);
    DBGridEh1->setFont(tahoma(true));
    // Cells use bold Tahoma 8 and titles use the window font.
    DBGridEh1->setTitleFont(windowFont());
    DBGridEh1->setOptions(DbGrid::Editing | DbGrid::Titles | DbGrid::Indicator | DbGrid::ColumnResize |
                          DbGrid::ColumnLines | DbGrid::RowLines | DbGrid::Tabs | DbGrid::ConfirmDelete |
                          DbGrid::CancelOnExit | DbGrid::RowHighlight | DbGrid::HighlightFocus |
                          DbGrid::ClearSelection | DbGrid::Fixed3D | DbGrid::DialogFind |
                          DbGrid::EditActions);
    DBGridEh1->setAutoFitColumns(true);
    DBGridEh1->setAlwaysShowEditButtons(true);
    struct Column {
        const char* field;
        const char* title;
        int width;
        Qt::Alignment alignment;
    };
    // The column widths add up to 613 pixels.
    const Column columns[] = {
        {"N_TELEFONA", "№ д.тел.", 54, Qt::AlignHCenter},
        {"FIO", "Ф.И.О.", 134, Qt::AlignLeft},
        {"ULICA", "Улица (Деревня)", 126, Qt::AlignLeft},
        {"N_DOMA", "№ дома", 47, Qt::AlignHCenter},
        {"N_KVARTIRI", "№ кв.", 40, Qt::AlignHCenter},
        {"POMETKI", "Пометки (кликуха, мобила и др.)", 175, Qt::AlignLeft},
        {"FOT", "Фото", 37, Qt::AlignHCenter},
    };
    for (const Column& c : columns) {
        DbGridColumn* column =
            DBGridEh1->addColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        // Vertical centring is added to each column's horizontal alignment, for cells and titles
        // alike.
        column->setAlignment(c.alignment | Qt::AlignVCenter);
        column->setTitleAlignment(c.alignment | Qt::AlignVCenter);
        column->setWordWrap(false);
    }
    // Looked up after the loop has added it; the column itself is read-only, and its plus button
    // attaches a photo.
    DbGridColumn* photo = DBGridEh1->columnByFieldName(QStringLiteral("FOT"));
    photo->setReadOnly(true);
    photo->setButtonStyle(DbGridColumn::ButtonStyle::Plus);
    connect(photo, &DbGridColumn::buttonClicked, this,
            [this] { runHandler([this] { DBGridEh1Columns6EditButtons0Click(); }); });
    DBGridEh1->setDataSource(DataSource1);

    m_components << Label9 << Label10 << Bevel2 << Bevel3 << DBNavigator1 << DBGridEh1;

    // Built after every child has been placed, because anchor records each child's current
    // geometry against ClPan's current size.
    auto* anchors = new Anchors(ClPan);
    // Example: with the panel 100 pixels wider, Edit6 grows from 165 to 265 wide, the navigator
    // group moves from x 512 to 612, and the grid stretches in both directions.
    anchors->anchor(Edit6, Anchors::Left | Anchors::Top | Anchors::Right);
    for (QWidget* w : {static_cast<QWidget*>(Label10), static_cast<QWidget*>(Bevel2),
                       static_cast<QWidget*>(Bevel3), static_cast<QWidget*>(DBNavigator1)})
        anchors->anchor(w, Anchors::Top | Anchors::Right);
    anchors->anchor(DBGridEh1, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
}

void TGlFrameFull::setTabOrder() {
    // Tab runs from the house-number box to phone, name, street, flat and notes, then to the grid
    // and the navigator; eight widgets give seven links.
    QWidget* order[] = {Edit4, Edit1, Edit2, Edit3, Edit5, Edit6, DBGridEh1, DBNavigator1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

SearchBoxes TGlFrameFull::searchBoxes() const {
    // A snapshot of the six boxes in Edit1 to Edit6 order, whatever the tab order.
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text(), Edit6->text()};
}

void TGlFrameFull::FormCreate() {
    // The whole-base button starts disabled; hints are converted here because every component
    // already exists.
    BitBtn6->setEnabled(false);
    convertHintLineBreaks(m_components);
}

void TGlFrameFull::FormActivate() {
    // Each activation that FormActivation lets through gives the grid the focus.
    DBGridEh1->setFocus();
}

void TGlFrameFull::runBoxChange() {
    // The box texts are passed as a function, so boxChange reads them itself when it runs.
    runHandler([this] { boxChange(*DataModule2->pFIBDataSet1, [this] { return searchBoxes(); }); });
}

// All six change handlers do the same; the changed text is read again through searchBoxes.
void TGlFrameFull::Edit1Change() {
    runBoxChange();
}
void TGlFrameFull::Edit2Change() {
    runBoxChange();
}
void TGlFrameFull::Edit3Change() {
    runBoxChange();
}
void TGlFrameFull::Edit4Change() {
    runBoxChange();
}
void TGlFrameFull::Edit5Change() {
    runBoxChange();
}
void TGlFrameFull::Edit6Change() {
    runBoxChange();
}

void TGlFrameFull::connectGroupBox() {
    // GroupViews gets the controls, a getter for the data set and the same search action as the
    // boxes, so it can run the box search itself.
    m_groups = std::make_unique<GroupViews>(
        GroupViews::Controls{{BitBtn1, BitBtn2, BitBtn3, BitBtn4},
                             {SpeedButton1, SpeedButton3, SpeedButton5, SpeedButton7},
                             BitBtn6,
                             Label9,
                             DBNavigator1,
                             DBGridEh1,
                             {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6},
                             this},
        []() -> DbDataSet& { return *DataModule2->pFIBDataSet1; },
        [this] { boxChange(*DataModule2->pFIBDataSet1, [this] { return searchBoxes(); }); });

    // Each button is paired with its member handler; a click runs that handler through runHandler.
    const std::pair<QAbstractButton*, void (TGlFrameFull::*)()> handlers[] = {
        {BitBtn1, &TGlFrameFull::BitBtn1Click},           {BitBtn2, &TGlFrameFull::BitBtn2Click},
        {BitBtn3, &TGlFrameFull::BitBtn3Click},           {BitBtn4, &TGlFrameFull::BitBtn4Click},
        {BitBtn5, &TGlFrameFull::BitBtn5Click},           {BitBtn6, &TGlFrameFull::BitBtn6Click},
        {SpeedButton1, &TGlFrameFull::SpeedButton1Click}, {SpeedButton3, &TGlFrameFull::SpeedButton3Click},
        {SpeedButton5, &TGlFrameFull::SpeedButton5Click}, {SpeedButton7, &TGlFrameFull::SpeedButton7Click},
    };
    for (const auto& [button, handler] : handlers)
        connect(button, &QAbstractButton::clicked, this,
                [this, handler] { runHandler([&] { (this->*handler)(); }); });
}

void TGlFrameFull::BitBtn1Click() {
    m_groups->groupButtonClick(GroupViews::Friends);
}
void TGlFrameFull::BitBtn2Click() {
    m_groups->groupButtonClick(GroupViews::Work);
}
void TGlFrameFull::BitBtn3Click() {
    m_groups->groupButtonClick(GroupViews::Relatives);
}
void TGlFrameFull::BitBtn4Click() {
    m_groups->groupButtonClick(GroupViews::Study);
}
void TGlFrameFull::BitBtn5Click() {
    m_groups->clearGroupsClick();
}
void TGlFrameFull::BitBtn6Click() {
    m_groups->wholeBaseClick();
}
// The membership buttons map to the same four groups as the group buttons beside them.
void TGlFrameFull::SpeedButton1Click() {
    m_groups->membershipButtonClick(GroupViews::Friends);
}
void TGlFrameFull::SpeedButton3Click() {
    m_groups->membershipButtonClick(GroupViews::Work);
}
void TGlFrameFull::SpeedButton5Click() {
    m_groups->membershipButtonClick(GroupViews::Relatives);
}
void TGlFrameFull::SpeedButton7Click() {
    m_groups->membershipButtonClick(GroupViews::Study);
}

void TGlFrameFull::DBGridEh1Columns6EditButtons0Click() {
    // Attaches a photo chosen through OD to the FOTO field of DataModule2's data set.
    PhotoActions::attach(*DataModule2->pFIBDataSet1, QStringLiteral("FOTO"), *OD, this);
}

void TGlFrameFull::SpeedButton2Click() {
    // Removes the photo from the FOTO field of DataModule2's data set.
    PhotoActions::remove(*DataModule2->pFIBDataSet1, QStringLiteral("FOTO"));
}

void TGlFrameFull::pDBImage1Click() {
    // Does nothing until the photo window exists; otherwise PhotoActions shows the FOTO content in
    // it, given this image control.
    if (Form3)
        PhotoActions::view(*DataModule2->pFIBDataSet1, QStringLiteral("FOTO"), *pDBImage1, *Form3);
}
