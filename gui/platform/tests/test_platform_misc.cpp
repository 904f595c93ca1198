/*
 * Tests where the settings file and user data go for given environment variables, and two launch
 * helpers: one keeps argv bytes as given, one unsets a variable whose value is not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/launch.h"
#include "platform/linux/locations_xdg.h"
#include "platform/locations.h"
#include "support.h"

namespace qv {
namespace {

using std::nullopt;
using Env = std::optional<std::string>;

struct LocationCase {
    const char* name;
    Env appdata, config_home, data_home, home;
    std::optional<std::filesystem::path> settings, data;
};

class Locations : public ::testing::TestWithParam<LocationCase> {};

TEST_P(Locations, FollowTheEnvironment) {
    const LocationCase& c = GetParam();
    // Each row's four values are applied for the test; a nullopt value stands for a variable that
    // is not set.
    test::ScopedEnv a("APPDATA", c.appdata), b("XDG_CONFIG_HOME", c.config_home), d("XDG_DATA_HOME", c.data_home),
        h("HOME", c.home);
    EXPECT_EQ(settings_file_path(), c.settings);
    EXPECT_EQ(user_data_home(), c.data);
}

// APPDATA, when set even empty, decides the settings path (empty gives a relative one); a trailing
// separator is not doubled; XDG variables count only when absolute, else HOME/.config and
// HOME/.local/share are used; without HOME neither path exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locations,
    ::testing::Values(
        LocationCase{"appdata_first", "/w/AppData", "/cfg", "/data", "/home/u", "/w/AppData/Quorvantis/settings.json", "/data"},
        LocationCase{"appdata_with_separator", "/w/AppData/", nullopt, nullopt, "/home/u", "/w/AppData/Quorvantis/settings.json", "/home/u/.local/share"},
        LocationCase{"empty_appdata_is_relative", "", "/cfg", nullopt, "/home/u", "Quorvantis/settings.json", "/home/u/.local/share"},
        LocationCase{"xdg_config_home", nullopt, "/cfg", nullopt, "/home/u", "/cfg/Quorvantis/settings.json", "/home/u/.local/share"},
        LocationCase{"relative_xdg_ignored", nullopt, "cfg", "data", "/home/u", "/home/u/.config/Quorvantis/settings.json", "/home/u/.local/share"},
        LocationCase{"no_home", nullopt, nullopt, nullopt, nullopt, nullopt, nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Arguments are the bytes as given: a name that is not UTF-8 stays a usable path.
TEST(Launch, ArgumentsAreTheBytesAsGiven) {
    // The game name holds Latin-1 bytes that are not UTF-8.
    std::string program = "quorvantis", game = "/games/d\xE9j\xE0", check = "--check";
    char* argv[] = {program.data(), game.data(), check.data(), nullptr};
    EXPECT_EQ(command_line_arguments(3, argv), (std::vector<std::string>{program, game, check}));
    // argc 1 takes only the program, though argv holds more.
    EXPECT_EQ(command_line_arguments(1, argv), (std::vector<std::string>{program}));
}

TEST(Launch, EnvironmentValueMustBeUnicode) {
    struct Row {
        const char* name;
        Env value;
        Env left;
    };
    // A surrogate encoded in UTF-8 form is refused like a stray Latin-1 byte; valid two- and
    // four-byte sequences stay.
    const Row rows[] = {
        {"ascii", "offscreen", "offscreen"},
        {"utf8", "w\xC3\xA9\xF0\x9F\x8E\xAE", "w\xC3\xA9\xF0\x9F\x8E\xAE"},
        {"latin1_byte", "w\xE9", nullopt},
        {"lone_surrogate_encoded", "x\xED\xA0\x80", nullopt},
        {"unset", nullopt, nullopt},
    };
    for (const Row& row : rows) {
        test::ScopedEnv scoped("QV_LAUNCH_TEST", row.value);
        unset_if_not_unicode("QV_LAUNCH_TEST");
        const char* left = std::getenv("QV_LAUNCH_TEST");
        EXPECT_EQ(left ? Env(left) : nullopt, row.left) << row.name;
    }
}

}  // namespace
}  // namespace qv
