#pragma once

#include "dataset/DbDataSet.h"
#include "dbwidgets/WorkProgress.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// A wait for rows still being read, as the user sees it: the window answers, a count of the rows read
// shows after half a second, Esc or Cancel gives the wait up (the rows keep arriving).
class RowsWaitProgress : public DbDataSet::RowsWaiting {
public:
    explicit RowsWaitProgress(QWidget* window);
    bool goOn(int rowsHeld) override;
    void explain(const QString& text) override;

    // Makes every long wait of the dataset one of these, over the window of the given widget.
    static void install(DbDataSet& dataSet, QWidget* widget);

private:
    WorkProgress m_progress;
};
