// Main of the widget tests: a QApplication on the platform the environment names (offscreen under
// `./dev test`, xcb under Xvfb), with a private test home.
#include "TestHome.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const std::string root = makeTestHome();
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int rc = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    } // the application waits for background jobs as it goes, before their home is removed
    removeTestHome(root);
    return rc;
}
