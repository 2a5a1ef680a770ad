// Main of the tests that need a QCoreApplication (models, task runners, signals) but no display.
#include "TestHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const std::string root = makeTestHome();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    removeTestHome(root);
    return rc;
}
