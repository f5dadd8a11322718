#pragma once

#include "dataset/DbDataSet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace testsupport {

// Lets the loop run until the dataset's last row has arrived, as after a program's start or a re-query
// (a guard against hanging, not a timing check). Without an event loop (tests of the data layer alone)
// the rest is read at once.
inline void finishStream(DbDataSet& ds) {
    if (!QCoreApplication::instance()) {
        ds.fetchAll();
        ASSERT_FALSE(ds.isStreaming());
        return;
    }
    const QDeadlineTimer guard(60000);
    while (ds.isStreaming() && !guard.hasExpired())
        QCoreApplication::processEvents();
    ASSERT_FALSE(ds.isStreaming());
}

} // namespace testsupport
