/*
 * Rewrites the given widgets' tooltips in place; a tooltip without "@" is left untouched.
 */
#include "forms/HintMarkers.h"

#include <QWidget>

void convertHintLineBreaks(const QList<QWidget*>& ownControls) {
    for (QWidget* w : ownControls) {
        QString hint = w->toolTip();
        if (hint.contains(QLatin1Char('@')))
            w->setToolTip(hint.replace(QLatin1Char('@'), QLatin1Char('\r')));
    }
}
