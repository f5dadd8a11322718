#pragma once

#include <QList>

class QWidget;

// Replaces every "@" in the hints of a window's own controls (its component list, in order) by a
// carriage return, which the balloon hints show as a line break. Hints inside a control, such as
// a navigator's per-button hints, are not the window's own and stay as they are.
void convertHintLineBreaks(const QList<QWidget*>& ownControls);
