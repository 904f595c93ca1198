#include "window_harness.h"

using qv::test::WindowHarness;

TEST(AppWindowSmoke, Loads) {
    WindowHarness h;
    ASSERT_TRUE(h.error().isEmpty()) << h.error().toStdString();
}
