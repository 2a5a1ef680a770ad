// Main of the tests that need no Qt application object (the core's).
#include "TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const std::string root = makeTestHome();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    removeTestHome(root);
    return rc;
}
