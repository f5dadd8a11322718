/*
 * Declares the personal directory's main window: a QMainWindow whose child controls are public
 * pointers for other parts of the program, plus one handler per control event. The search boxes
 * Edit1..Edit6 feed searchBoxes(), which returns their texts in box order. Group-box clicks
 * concern GroupViews, held in m_groups, which keeps which group is shown and sets the label,
 * navigator buttons, membership pictures and grid lock from that.
 */
#pragma once

#include "data/Search.h"

#include <QList>
#include <QMainWindow>

#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class Bevel;
class BalloonHints;
class DbDataSource;
class DbGrid;
class DbNavigator;
class GroupViews;
class PhotoFileChooser;
class TpDBImage;

// The main window of the personal directory.
class TGlFrameFull : public QMainWindow {
    Q_OBJECT
public:
    // The same text as the class name, kept as a compile-time constant.
    static constexpr const char* kWindowClass = "TGlFrameFull";

    explicit TGlFrameFull(QWidget* parent = nullptr);
    ~TGlFrameFull() override;

    // Controls other parts of the program use.
    QWidget* Panel1;
    QWidget* ClPan;
    Bevel* Bevel1;
    QLabel* Label3;
    QLabel* Label1;
    QToolButton* SpeedButton2;
    TpDBImage* pDBImage1;
    QGroupBox* GroupBox1;
    QPushButton* BitBtn6;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton7;
    QPushButton* BitBtn5;
    QLabel* Label2;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLabel* Label9;
    QLabel* Label10;
    Bevel* Bevel2;
    Bevel* Bevel3;
    DbNavigator* DBNavigator1;
    DbGrid* DBGridEh1;
    QStatusBar* StatusBar1;
    DbDataSource* DataSource1;
    BalloonHints* RzBalloonHints1;
    std::unique_ptr<PhotoFileChooser> OD; // the picture-file open dialog; tests put their own

    // The search boxes' texts in box order.
    SearchBoxes searchBoxes() const;

    void FormCreate();
    void FormActivate();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void Edit5Change();
    void Edit6Change();
    void DBGridEh1Columns6EditButtons0Click();
    void SpeedButton2Click();
    void pDBImage1Click();

    // The group box (GroupViews holds the view mode).
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void SpeedButton7Click();
    // Dereferences m_groups without a check, so it needs m_groups to hold a GroupViews; the
    // reference stays usable only while the window owns it.
    const GroupViews& groupViews() const { return *m_groups; }

private:
    void createLeftPanel();
    void createSearchStrip();
    void createGridArea();
    void setTabOrder();
    void runBoxChange();
    void connectGroupBox();

    QList<QWidget*> m_components; // the window's own controls, in creation order
    // Sole owner of the group-box state; freed with the window.
    std::unique_ptr<GroupViews> m_groups;
};

// One global pointer to the window, for code in other files.
extern TGlFrameFull* GlFrameFull;
