// Test main for tests that start programs as processes: QProcess wants a QCoreApplication; the engine
// used for the test databases is shut down last.
#include "fbclient/FbClient.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
