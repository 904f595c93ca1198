// Runs the tests.
#include <gtest/gtest.h>

#include "support.h"

int main(int argc, char** argv) {
    // This runs before any test, so local test servers are reached directly.
    qv::test::clear_proxy_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
