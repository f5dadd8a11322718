#pragma once

#include "data/Search.h"
#include "dbwidgets/DbNavigator.h"

#include <QString>

#include <array>
#include <functional>

class DbDataSet;
class DbGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The group box of the personal window: the four personal groups, which of them is shown, and the
// controls that the view mode sets (Label9, the navigator's buttons, the membership pictures, the
// grid's read-only switch and the photo column's plus button). One handler per button family,
// parameterised by the group.
class GroupViews {
public:
    enum Group { Friends, Work, Relatives, Study };
    static constexpr int groupCount = 4;

    struct Controls {
        std::array<QPushButton*, groupCount> groupButtons;  // BitBtn1..BitBtn4
        std::array<QToolButton*, groupCount> memberButtons; // SpeedButton1, 3, 5, 7
        QPushButton* wholeBaseButton;                       // BitBtn6
        QLabel* viewLabel;                                  // Label9
        DbNavigator* navigator;
        DbGrid* grid;
        std::array<QLineEdit*, 6> searchBoxes; // Edit1..Edit6
        QWidget* window;                       // owner of the boxes this shows
    };

    static constexpr DbNavigator::Buttons wholeBaseSet =
        DbNavigator::First | DbNavigator::Prior | DbNavigator::Next | DbNavigator::Last |
        DbNavigator::Insert | DbNavigator::Delete | DbNavigator::Refresh;
    static constexpr DbNavigator::Buttons groupSet = DbNavigator::First | DbNavigator::Prior |
                                                     DbNavigator::Next | DbNavigator::Last |
                                                     DbNavigator::Delete | DbNavigator::Refresh;

    static const QString addGlyph; // "img/add.bmp"
    static const QString delGlyph; // "img/del.bmp"

    // dataSet: the directory dataset, asked for at every click (the data module comes after the
    // window). boxChange: what a search box's change runs, without showing its errors.
    GroupViews(const Controls& controls, std::function<DbDataSet&()> dataSet,
               std::function<void()> boxChange);

    static QString caption(Group group);
    static QString column(Group group);
    // The group button's Tag: 1 while its group is the shown one. The shown flags are the whole
    // view mode; everything else is set from them.
    int shownFlag(Group group) const { return m_shown[group]; }

    void groupButtonClick(Group group);      // BitBtn1Click .. BitBtn4Click
    void membershipButtonClick(Group group); // SpeedButton1Click, 3, 5, 7
    void wholeBaseClick();                   // BitBtn6Click
    void clearGroupsClick();                 // BitBtn5Click

private:
    void showGroup(Group group);
    void leaveGroup(Group group);
    void loadGlyph(Group group, const QString& file);
    void setViewLabel(const QString& text);
    // Hides the plus button and locks the grid while the current SELECT yields no rows.
    void applyEmptyListLock();
    void setPlusButtonVisible(bool visible);
    static qint64 listedTotal(const DbDataSet& ds); // 0 while rows still arrive
    SearchBoxes boxTexts() const;
    QString searchStatement() const; // "SELECT * FROM TSPR " + filter

    Controls m_controls;
    std::function<DbDataSet&()> m_dataSet;
    std::function<void()> m_boxChange;
    std::array<int, groupCount> m_shown{};
};
