/*
 * The m_on check keeps the setOverrideCursor and restoreOverrideCursor calls paired, one of each
 * per switch.
 */
#include "dbwidgets/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

void BusyPointer::setOn(bool on) {
    if (on == m_on)
        return;
    m_on = on;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}
