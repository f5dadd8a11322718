#pragma once

#include <QString>

// One wait for rows the reading thread still reads, as the user sees it: asked about every few tens of
// milliseconds with the rows held so far, it lets the window answer and says whether to go on.
class RowsWaiting {
public:
    virtual ~RowsWaiting() = default;
    virtual bool goOn(int rowsHeld) = 0;
    // Says what is waited for when it is not rows (the wait shows its own words otherwise).
    virtual void explain(const QString& text) { (void)text; }
};
