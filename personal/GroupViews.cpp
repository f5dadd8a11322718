#include "personal/GroupViews.h"

#include "data/Search.h"
#include "dataset/DbDataSet.h"
#include "dataset/DbError.h"
#include "dataset/DbField.h"
#include "dbwidgets/DbGrid.h"
#include "dbwidgets/DbGridColumn.h"
#include "dbwidgets/MessageBoxes.h"
#include "dbwidgets/WorkProgress.h"
#include "forms/GlyphFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

const QString GroupViews::addGlyph = QStringLiteral("img/add.bmp");
const QString GroupViews::delGlyph = QStringLiteral("img/del.bmp");

namespace {

struct GroupRow {
    const char* column;
    const char* caption; // UTF-8
};

const GroupRow kGroups[GroupViews::groupCount] = {
    {"DRUGI", "Друзья"},
    {"RABOTA", "Работа"},
    {"RODICHI", "Родственники"},
    {"UCHEBA", "Учеба"},
};

constexpr GroupViews::Group kAllGroups[] = {GroupViews::Friends, GroupViews::Work, GroupViews::Relatives,
                                            GroupViews::Study};

// How often the clearing loop lets the window's events run, in milliseconds.
constexpr qint64 kEventsEveryMs = 30; // as often as WorkProgress runs them

// The four group flags stand at these positions of "SELECT * FROM TSPR".
constexpr int kFirstFlagNumber = 8;
constexpr int kLastFlagNumber = 11;

const QString kWholeBase = QStringLiteral("Вся база");

QString quoted(GroupViews::Group group) {
    return QLatin1Char('"') + GroupViews::caption(group) + QLatin1Char('"');
}

// The wait cursor for as long as the object lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

GroupViews::GroupViews(const Controls& controls, std::function<DbDataSet&()> dataSet,
                       std::function<void()> boxChange)
    : m_controls(controls)
    , m_dataSet(std::move(dataSet))
    , m_boxChange(std::move(boxChange)) {}

QString GroupViews::caption(Group group) {
    return QString::fromUtf8(kGroups[group].caption);
}

QString GroupViews::column(Group group) {
    return QString::fromLatin1(kGroups[group].column);
}

void GroupViews::groupButtonClick(Group group) {
    // A shown group's own button is disabled; it is pressed only after a handler was cut short.
    if (m_shown[group] == 1)
        leaveGroup(group);
    else
        showGroup(group);
}

void GroupViews::showGroup(Group group) {
    m_controls.navigator->setVisibleButtons(groupSet);
    for (Group g : kAllGroups)
        m_controls.groupButtons[g]->setEnabled(g != group);
    m_controls.wholeBaseButton->setEnabled(true);
    setViewLabel(QStringLiteral("Группа ") + quoted(group));
    loadGlyph(group, delGlyph);
    requery(m_dataSet(), QStringLiteral("SELECT * FROM TSPR WHERE %1 = 1 ORDER BY FIO").arg(column(group)));
    applyEmptyListLock();
    m_shown[group] = 1;
    for (Group g : kAllGroups) {
        if (g != group && m_shown[g] == 1) {
            m_shown[g] = 0;
            loadGlyph(g, addGlyph);
        }
    }
}

void GroupViews::leaveGroup(Group group) {
    // The enabled buttons, the read-only switch and the plus button stay as they are.
    m_controls.navigator->setVisibleButtons(groupSet);
    setViewLabel(kWholeBase);
    loadGlyph(group, addGlyph);
    requery(m_dataSet(), searchStatement());
    m_shown[group] = 0;
}

void GroupViews::wholeBaseClick() {
    m_controls.grid->setFocus();
    setPlusButtonVisible(true);
    m_controls.navigator->setVisibleButtons(wholeBaseSet);
    m_controls.grid->setReadOnly(false);
    for (Group g : kAllGroups) {
        if (m_shown[g] == 1) {
            m_shown[g] = 0;
            loadGlyph(g, addGlyph);
        }
    }
    setViewLabel(kWholeBase);
    for (Group g : kAllGroups)
        m_controls.groupButtons[g]->setEnabled(true);
    m_controls.wholeBaseButton->setEnabled(false);
    for (Group g : kAllGroups)
        loadGlyph(g, addGlyph);
    // Emptying a box that held text is a change of that box; its error ends this handler too.
    for (QLineEdit* box : m_controls.searchBoxes) {
        if (box->text().isEmpty())
            continue;
        {
            const QSignalBlocker quiet(box);
            box->clear();
        }
        m_boxChange();
    }
    requery(m_dataSet(), searchStatement() + QStringLiteral("ORDER BY FIO"));
}

void GroupViews::membershipButtonClick(Group group) {
    DbDataSet& ds = m_dataSet();
    // Editing an empty list would start a new, otherwise blank subscriber: nothing is posted then. Rows
    // still arriving count: the list is empty only when the statement yields none.
    const bool hasRow = !ds.isEmpty();
    if (m_shown[group] == 0) {
        if (hasRow) {
            ds.edit();
            ds.fieldByName(column(group)).setAsInteger(1);
            ds.post();
        }
    } else if (ds.serverRecordCount() == 0) {
        MessageBoxes::showMessage(QStringLiteral("В группе ") + quoted(group) +
                                      QStringLiteral(" удалять уже нечего."),
                                  m_controls.window);
    } else {
        if (hasRow) {
            ds.edit();
            ds.fieldByName(column(group)).setAsInteger(0);
            ds.post();
        }
        requery(ds, QStringLiteral("SELECT * FROM TSPR WHERE %1 = 1").arg(column(group)));
    }
    applyEmptyListLock();
}

void GroupViews::clearGroupsClick() {
    if (!MessageBoxes::question(QStringLiteral("Сообщение"),
                                QStringLiteral("Вы уверены, что хотите очистить группы"), m_controls.window))
        return;
    DbDataSet& ds = m_dataSet();
    // The window answers during the loop; input to it is dropped, and Cancel stops after the current
    // subscriber. Shown a little before half a second, so that it is on the screen by then. The wait
    // cursor stays on top of the progress's own pointer.
    WorkProgress progress(m_controls.window, QStringLiteral("Очистка групп"), QStringLiteral("Очистка групп"),
                          listedTotal(ds), std::chrono::milliseconds(400));
    const WaitCursor wait;
    for (Group g : kAllGroups)
        loadGlyph(g, addGlyph);

    // Four posts per listed subscriber, each committed at once; the bound controls sleep meanwhile.
    ds.disableControls();
    try {
        qint64 done = 0;
        qint64 total = listedTotal(ds);
        // Events run between the posts too (with forced writes a subscriber takes tens of milliseconds),
        // but only as often as the window needs them: running them costs more than a post.
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        const auto answer = [&](qint64 finished) {
            if (sinceEvents.elapsed() < kEventsEveryMs)
                return;
            progress.step(finished);
            sinceEvents.restart();
        };
        ds.first();
        while (!ds.eof()) {
            for (int number = kFirstFlagNumber; number <= kLastFlagNumber; ++number) {
                DbField* flag = ds.fieldByNumber(number);
                if (!flag)
                    throw DbError(ds.objectName() +
                                  QStringLiteral(": Field number %1 not found").arg(number));
                ds.edit();
                flag->setAsInteger(0);
                ds.post();
                answer(number == kLastFlagNumber ? done + 1 : done);
            }
            ++done;
            ds.next();
            if (const qint64 now = listedTotal(ds); now != total)
                progress.setTotal(total = now);
            // As after an error in the loop: what was posted stays, the rest keep their groups.
            if (progress.isCancelled())
                break;
        }
    } catch (...) {
        // The controls show what the subscribers handled so far hold.
        ds.enableControls();
        throw;
    }
    ds.enableControls();
    requery(ds, searchStatement());
}

qint64 GroupViews::listedTotal(const DbDataSet& ds) {
    // Rows still to be read are not counted yet: the total shows once the list is whole.
    return ds.isStreaming() || ds.canFetchMore() ? 0 : ds.rowCount();
}

void GroupViews::loadGlyph(Group group, const QString& file) {
    m_controls.memberButtons[group]->setIcon(QIcon(loadGlyphFile(file)));
}

void GroupViews::setViewLabel(const QString& text) {
    m_controls.viewLabel->setText(text);
    m_controls.viewLabel->adjustSize();
}

void GroupViews::applyEmptyListLock() {
    const bool empty = m_dataSet().serverRecordCount() == 0;
    setPlusButtonVisible(!empty);
    m_controls.grid->setReadOnly(empty);
}

void GroupViews::setPlusButtonVisible(bool visible) {
    if (DbGridColumn* photo = m_controls.grid->columnByFieldName(QStringLiteral("FOT")))
        photo->setButtonVisible(visible);
}

SearchBoxes GroupViews::boxTexts() const {
    SearchBoxes texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = m_controls.searchBoxes[i]->text();
    return texts;
}

QString GroupViews::searchStatement() const {
    return kSearchHead + searchFilter(boxTexts());
}
