#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <thread>

#include "platform/process.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

void make_executable(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

struct FindCase {
    const char* name;
    const char* first;   // what is at first/tool: "program", "plain file", "folder" or nothing
    const char* second;  // the same for second/tool
    const char* asked;
    const char* found;   // "first", "second" or nothing
};

class FindProgram : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindProgram, TakesTheFirstExecutableFileOnPath) {
    const FindCase& c = GetParam();
    test::TempFolder folder;
    for (const auto& [dir, what] : {std::pair{"first", c.first}, std::pair{"second", c.second}}) {
        fs::create_directories(folder.path() / dir);
        if (!what) continue;
        const std::string kind = what;
        if (kind == "folder") {
            fs::create_directories(folder.path() / dir / "tool");
            continue;
        }
        const fs::path file = folder.write(std::string(dir) + "/tool", "#!/bin/sh\n");
        if (kind == "program") make_executable(file);
    }
    test::ScopedEnv path("PATH", (folder.path() / "first").string() + ":" + (folder.path() / "second").string());
    const auto found = find_program(c.asked);
    if (c.found) EXPECT_EQ(found, folder.path() / c.found / "tool");
    else EXPECT_EQ(found, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindProgram,
    ::testing::Values(FindCase{"only_in_second", nullptr, "program", "tool", "second"},
                      FindCase{"first_wins", "program", "program", "tool", "first"},
                      FindCase{"plain_file_passed_over", "plain file", "program", "tool", "second"},
                      FindCase{"folder_passed_over", "folder", "program", "tool", "second"},
                      FindCase{"nowhere", nullptr, "plain file", "tool", nullptr},
                      FindCase{"a_path_is_no_name", nullptr, "program", "second/tool", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// An empty or relative PATH entry names a folder below wherever the program
// was started: a program is never taken from there, only from absolute entries.
TEST(FindProgram, PassesOverEmptyAndRelativeEntries) {
    test::TempFolder folder;
    make_executable(folder.write("bin/tool", "#!/bin/sh\n"));
    make_executable(folder.write("tool", "#!/bin/sh\n"));
    make_executable(folder.write("absolute/tool", "#!/bin/sh\n"));
    const fs::path started_in = fs::current_path();
    fs::current_path(folder.path());
    const std::pair<std::string, std::optional<fs::path>> cases[] = {
        {"bin", std::nullopt},
        {"./bin", std::nullopt},
        {":bin", std::nullopt},
        {"", std::nullopt},
        {"bin::" + (folder.path() / "absolute").string(), folder.path() / "absolute/tool"},
    };
    for (const auto& [entries, found] : cases) {
        test::ScopedEnv path("PATH", entries);
        EXPECT_EQ(find_program("tool"), found) << "PATH=" << entries;
    }
    fs::current_path(started_in);
}

// The program runs with exactly the given arguments and reads nothing from our
// standard input. It writes its log only after the test opens a gate (giving up
// after a while), so a call that waited for it would come back to no log.
TEST(StartDetachedProcess, RunsTheProgramWithItsArgumentsWithoutWaiting) {
    test::TempFolder folder;
    const std::string gate = (folder.path() / "gate").string();
    const std::string log = (folder.path() / "log").string();
    const fs::path program = folder.write(
        "bin/tool", "#!/bin/sh\ni=0\nwhile [ ! -e '" + gate + "' ]; do i=$((i+1)); [ $i -gt 600 ] && exit 1; sleep 0.05; done\n"
                    "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; readlink /proc/$$/fd/0; } > '" + log + ".part'\n"
                    "mv '" + log + ".part' '" + log + "'\n");
    make_executable(program);
    ASSERT_TRUE(start_detached_process(program, {"a b", "$(id)", "", "ü;|"}));
    folder.write("gate", "");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(test::read_file(log), "a b\n$(id)\n\nü;|\n/dev/null\n");
}

struct StartFailure {
    const char* name;
    const char* content;  // of the program file; nothing: no file
    const char* error;    // after "could not start <path>: "
};

class StartDetachedFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartDetachedFailure, SaysWhyTheProgramDidNotStart) {
    const StartFailure& c = GetParam();
    test::TempFolder folder;
    const fs::path program = folder.path() / "tool";
    if (c.content) make_executable(folder.write("tool", c.content));
    const auto started = start_detached_process(program, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "could not start " + program.string() + ": " + c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDetachedFailure,
    ::testing::Values(StartFailure{"missing", nullptr, "No such file or directory (os error 2)"},
                      StartFailure{"not_a_program", "\x7f" "ELF but not really", "Exec format error (os error 8)"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qv
