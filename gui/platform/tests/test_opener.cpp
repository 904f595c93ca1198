/*
 * Tests that XdgOpener hands a URL or a path to xdg-open as exactly one argument, and reports a
 * missing xdg-open by name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/opener_xdg.h"
#include "support.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;

TEST(XdgOpener, StartsXdgOpenWithOneArgument) {
    test::RecordingTools tools({"xdg-open"});
    XdgOpener opener;
    ASSERT_TRUE(opener.open_url("https://example.org/a b?c=$(id)"));
    // The relative name is made absolute from the current folder, so a name such as -n reaches
    // xdg-open as a path and is never taken for an option.
    ASSERT_TRUE(opener.open_path("-n"));  // relative: from the current folder, never an option
    EXPECT_THAT(tools.calls(2), ::testing::UnorderedElementsAre(
                                    Args{"xdg-open", "https://example.org/a b?c=$(id)"},
                                    Args{"xdg-open", (std::filesystem::current_path() / "-n").string()}));
}

TEST(XdgOpener, MissingProgramIsAnError) {
    test::TempFolder empty;
    // PATH holds only an empty folder, so the lookup of xdg-open fails.
    test::ScopedEnv path("PATH", empty.path().string());
    XdgOpener opener;
    EXPECT_EQ(opener.open_url("https://example.org/").error(), "xdg-open was not found on PATH");
}

}  // namespace
}  // namespace qv
