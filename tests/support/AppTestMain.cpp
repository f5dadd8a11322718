// Test main for tests that run under the programs' own Application (its notify and error box, its
// translations), on the offscreen platform unless a display was chosen.
#include "dbwidgets/Application.h"
#include "fbclient/FbClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        Application app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    fb::ClientLibrary::shutdownAll();
    return rc;
}
