/*
 * Declares the district directory's single window: six labelled search boxes above a grid bound to
 * DataSource1. The constructor sets the public widget pointers, and other code reads them. The
 * global GlFrame is cleared when the window it points to is destroyed.
 */
#pragma once

#include "data/Search.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class Bevel;
class DbDataSource;
class DbGrid;

// The one window of the district directory.
class TGlFrame : public QWidget {
    Q_OBJECT
public:
    // Passed by main to runProgram, together with the program's names and title.
    static constexpr const char* kWindowClass = "TGlFrame";

    explicit TGlFrame(QWidget* parent = nullptr);
    ~TGlFrame() override;

    Bevel* Bevel1;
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
    DbGrid* DBGridEh1;
    DbDataSource* DataSource1;

    // Returns the six box texts in Edit1 to Edit6 order; they are read on every box change to
    // search the dataset.
    SearchBoxes searchBoxes() const;

    void FormCreate();
    void FormActivate();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void Edit5Change();
    void Edit6Change();

private:
    void createSearchStrip();
    void createGrid();
    void runBoxChange();

    // Holds every created widget; FormCreate hands the list to convertHintLineBreaks.
    QList<QWidget*> m_components;
};

extern TGlFrame* GlFrame;
