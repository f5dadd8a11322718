#pragma once

#include <QString>

#include <chrono>

// A wait shorter than this stays unseen; a longer one lets the window answer through a RowsWaiting.
inline constexpr std::chrono::milliseconds kUnseenWait(30);
// A database call that has not come back after this long belongs to a server that stopped answering.
inline constexpr std::chrono::seconds kSilentServerAfter(20);

// One wait for rows the reading thread still reads, as the user sees it: asked about every few tens of
// milliseconds with the rows held so far, it lets the window answer and says whether to go on.
class RowsWaiting {
public:
    virtual ~RowsWaiting() = default;
    virtual bool goOn(int rowsHeld) = 0;
    // Says what is waited for when it is not rows (the wait shows its own words otherwise).
    virtual void explain(const QString& text) { (void)text; }
};
