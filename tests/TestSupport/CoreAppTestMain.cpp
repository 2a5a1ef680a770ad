// Main of the tests that need a QCoreApplication (models, task runners, signals) but no display.
#include "TestHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const std::string root = makeTestHome();
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    } // the application waits for background jobs as it goes, before their home is removed
    removeTestHome(root);
    return rc;
}
