/*
 * Tests reading and writing the settings file. parse_settings is checked on a table of texts for
 * exact values or error prefixes. load_settings must fall back to defaults for anything it should
 * not or cannot read, either logging one diagnostics line or staying silent, and must refuse
 * oversized or endless files before reading them. save_settings must write the four-line form
 * through a temporary file without following a stale link or leaving extra files, even with
 * concurrent writers. on_auto_association_toggled must store the choice, or report the failure and
 * restore the previous state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/read_file.h"
#include "core/tests/child.h"
#include "platform/locations.h"
#include "window_changes.h"
#include "settings.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::WindowHarness;
using test::ScopedEnv;
using test::TempFolder;
using ::testing::StartsWith;

// Only one of the last two fields is used: settings when it holds a value, error_prefix otherwise.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<Settings> settings;  // expected result, or
    std::string error_prefix;          // the start of the expected error
};

class ParseSettings : public ::testing::TestWithParam<ParseCase> {};

// Errors are compared by their start, so the rest of the reader's message may vary.
TEST_P(ParseSettings, ReadsTheStrictForm) {
    const ParseCase& c = GetParam();
    const auto parsed = parse_settings(c.text);
    if (c.settings) {
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, *c.settings);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_THAT(parsed.error(), StartsWith(c.error_prefix));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettings,
    ::testing::Values(
        ParseCase{"empty_object", "{}", Settings{1, false}, ""},
        ParseCase{"written_form", "{\n  \"schema_version\": 1,\n  \"auto_update_association\": true\n}", Settings{1, true}, ""},
        ParseCase{"other_key_skipped", R"({"auto_update_association": true, "mine": {"a": [1, null]}, "schema_version": 7})", Settings{7, true}, ""},
        ParseCase{"blank_around", " \t\r\n{}\n ", Settings{1, false}, ""},
        ParseCase{"largest_schema", R"({"schema_version": 4294967295})", Settings{4294967295u, false}, ""},
        ParseCase{"array_of_one", "[3]", Settings{3, false}, ""},
        ParseCase{"array_of_two", "[4, true]", Settings{4, true}, ""},
        ParseCase{"empty_array", "[]", Settings{1, false}, ""},
        ParseCase{"array_of_three", "[1, true, 3]", std::nullopt, "invalid length 3, expected struct Settings with 2 elements"},
        ParseCase{"key_twice", R"({"schema_version": 1, "schema_version": 2})", std::nullopt, "duplicate field `schema_version`"},
        ParseCase{"null_flag", R"({"auto_update_association": null})", std::nullopt, "invalid type: null, expected a boolean"},
        ParseCase{"text_flag", R"({"auto_update_association": "yes"})", std::nullopt, "invalid type: string \"yes\", expected a boolean"},
        ParseCase{"negative_schema", R"({"schema_version": -1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
        ParseCase{"fraction_schema", R"({"schema_version": 1.5})", std::nullopt, "invalid type: floating point `1.5`, expected u32"},
        ParseCase{"schema_too_big", R"({"schema_version": 4294967296})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
        ParseCase{"object_as_schema", R"({"schema_version": {}})", std::nullopt, "invalid type: map, expected u32"},
        ParseCase{"bare_true", "true", std::nullopt, "invalid type: boolean `true`, expected struct Settings"},
        ParseCase{"text_after_value", "{} x", std::nullopt, "parse error at line 1, column 4"},
        ParseCase{"empty_text", "", std::nullopt, "parse error at line 1, column 1"},
        ParseCase{"blank_text", "  \n", std::nullopt, "parse error at line 2"},
        ParseCase{"byte_order_mark", "\xEF\xBB\xBF{}", std::nullopt, "parse error at line 1, column 1"},
        ParseCase{"malformed_other_value", R"({"mine": [1,]})", std::nullopt, "parse error at line 1"},
        // A NUL byte is a stray byte like any other, wherever it stands.
        ParseCase{"nul_after_value", std::string("[7]\0x", 5), std::nullopt, "parse error at line 1, column 4"},
        ParseCase{"nul_at_the_end", std::string("{}\0", 3), std::nullopt, "parse error at line 1, column 3"},
        ParseCase{"nul_before_garbage", std::string("{}\0{{{ not json", 15), std::nullopt, "parse error at line 1, column 3"},
        ParseCase{"nul_in_a_string", std::string("{\"mine\": \"a\0b\"}", 15), std::nullopt, "parse error at line 1, column 12"},
        ParseCase{"nul_in_a_skipped_array", std::string("{\"mine\": [1,\0 2]}", 17), std::nullopt, "parse error at line 1, column 13"},
        // A skipped value is only checked for its form; magnitude matters where a field reads it.
        ParseCase{"huge_numbers_skipped", R"({"mine": [1e400, -1e-400, 123456789012345678901234567890], "schema_version": 2})", Settings{2, false}, ""},
        ParseCase{"huge_number_at_top", "1e400", std::nullopt, "invalid type: floating point `1e400`, expected struct Settings"},
        ParseCase{"huge_number_as_schema", R"({"schema_version": 1e400})", std::nullopt, "invalid type: floating point `1e400`, expected u32"},
        ParseCase{"huge_integer_as_schema", R"({"schema_version": 123456789012345678901234567890})", std::nullopt, "invalid value: integer `123456789012345678901234567890`, expected u32"},
        ParseCase{"deeply_nested_skipped_value", "{\"mine\": " + std::string(100000, '[') + std::string(100000, ']') + "}", Settings{1, false}, ""},
        ParseCase{"escaped_key", R"({"schema_\u0076ersion": 5})", Settings{5, false}, ""},
        ParseCase{"leading_zero", R"({"schema_version": 01})", std::nullopt, "parse error at line 1, column 21"},
        ParseCase{"unclosed_string", R"({"mine": "abc)", std::nullopt, "parse error at line 1, column 14"},
        ParseCase{"lone_surrogate_skipped", R"({"mine": ["\udc00", "\ud800x"]})", Settings{1, false}, ""},
        ParseCase{"bad_escape_skipped", R"({"mine": "\x"})", std::nullopt, "parse error at line 1, column 12"},
        ParseCase{"columns_count_characters", "{\"\xC3\xA9\": 1} x", std::nullopt, "parse error at line 1, column 10"},
        ParseCase{"lines_count_line_feeds", "{\r\n}\n x", std::nullopt, "parse error at line 3, column 2"}),
    [](const auto& row) { return std::string(row.param.name); });

// APPDATA points into a temporary folder, so settings_path and the two-argument save_settings work
// on a scratch file.
TEST(SettingsFile, WritesTheFourLineFormAndReadsItBack) {
    TempFolder appdata;
    ScopedEnv env("APPDATA", appdata.path().string());
    const fs::path file = appdata.path() / "Quorvantis" / "settings.json";
    ASSERT_EQ(settings_path(), file);

    std::ostringstream diagnostics;
    // No file exists yet, so loading gives defaults. The empty diagnostics at the end show that a
    // missing file is not logged.
    EXPECT_EQ(load_settings(settings_path(), diagnostics), (Settings{1, false}));

    ASSERT_TRUE(save_settings(9, true));
    EXPECT_EQ(test::read_file(file), "{\n  \"schema_version\": 9,\n  \"auto_update_association\": true\n}");
    // A single entry in the folder means the save left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    EXPECT_EQ(load_settings(settings_path(), diagnostics), (Settings{9, true}));
    EXPECT_EQ(diagnostics.str(), "");
}

// Each text is malformed JSON: a trailing comma, bytes after a NUL, a number too large for any
// field. Each gives defaults and exactly one line that quotes the parser's own error.
TEST(SettingsFile, MalformedFileGivesDefaultsAndOneLine) {
    for (const std::string& text : {std::string("{\"schema_version\": 3,}"), std::string("{\"schema_version\": 3}\0{{{ not json", 34),
                                    std::string("[7]\0x", 5), std::string("1e400")}) {
        TempFolder appdata;
        // A new folder for each text, so no file is left over from the previous round.
        const fs::path file = appdata.write("Quorvantis/settings.json", text);
        std::ostringstream diagnostics;
        EXPECT_EQ(load_settings(file, diagnostics), (Settings{1, false}));
        ASSERT_FALSE(parse_settings(text));
        EXPECT_EQ(diagnostics.str(), "Quorvantis settings: " + file.string() + " unreadable, using defaults (" +
                                         parse_settings(text).error() + ")\n");
    }
}

// A number out of range in an unknown key is only checked for its form, so the known key still
// loads.
TEST(SettingsFile, HugeNumberInAnotherKeyLoads) {
    TempFolder appdata;
    const fs::path file = appdata.write("Quorvantis/settings.json", R"({"other": 1e400, "auto_update_association": true})");
    std::ostringstream diagnostics;
    EXPECT_EQ(load_settings(file, diagnostics), (Settings{1, true}));
    EXPECT_EQ(diagnostics.str(), "");
}

// Only a regular file of a small size is read: a link, a FIFO (which would block
// start-up) or an oversized file is unreadable, with the line and the defaults.
TEST(SettingsFile, OnlyASmallRegularFileIsRead) {
    // Each refused file would parse if read. Padded holds valid JSON followed by 100 KiB of
    // blanks, and link points at good, which itself loads. Only the file's kind and size decide.
    TempFolder folder;
    const fs::path good = folder.write("good.json", R"({"schema_version": 5})");
    const fs::path sparse = folder.path() / "sparse.json";
    ASSERT_TRUE(test::make_sparse_file(sparse, std::uint64_t{1} << 30));
    const fs::path padded = folder.write("padded.json", R"({"schema_version": 6})" + std::string(100 * 1024, ' '));
    std::vector<fs::path> refused = {sparse, padded};
    if (const fs::path link = folder.path() / "link.json"; test::make_symlink(good, link, test::LinkTo::File))
        refused.push_back(link);
#ifndef _WIN32
    // FIFOs and /dev/zero are POSIX's.
    const fs::path fifo = folder.path() / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const fs::path zero = folder.path() / "zero.json";
    fs::create_symlink("/dev/zero", zero);
    refused.insert(refused.end(), {fifo, zero});
    // All five refused files must exist on POSIX, so none of the cases is silently missing.
    EXPECT_EQ(refused.size(), 5u);
#endif

    for (const fs::path& path : refused) {
        std::ostringstream diagnostics;
        EXPECT_EQ(load_settings(path, diagnostics), (Settings{1, false})) << path;
        EXPECT_THAT(diagnostics.str(), StartsWith("Quorvantis settings: " + path.string() + " unreadable, using defaults (")) << path;
    }
    std::ostringstream diagnostics;
    EXPECT_EQ(load_settings(good, diagnostics), (Settings{5, false}));
}

// Runs the loads under a 64 MiB cap, so reading a 1 GiB sparse file or endless /dev/zero would
// fail instead of passing. The lambda returns "values" for non-default results, or the diagnostics
// when the expected reason is absent. An empty reason matches any diagnostics.
TEST(SettingsFile, EndlessOrGiantFileTakesNoMemory) {
    TempFolder folder;
    // Each file with (a part of) the reason it is refused before anything is read.
    std::vector<std::pair<fs::path, std::string>> files;
#ifndef _WIN32
    files.emplace_back(folder.path() / "zero.json", "");  // /dev/zero is POSIX's
    fs::create_symlink("/dev/zero", files.back().first);
#endif
    files.emplace_back(folder.path() / "sparse.json", "larger than 65536 bytes");
    ASSERT_TRUE(test::make_sparse_file(files.back().first, std::uint64_t{1} << 30));
    const auto result = test::run_with_memory_cap(64 << 20, [&]() -> std::string {
        for (const auto& [file, reason] : files) {
            std::ostringstream diagnostics;
            if (load_settings(file, diagnostics) != Settings{}) return "values";
            if (diagnostics.str().find(reason) == std::string::npos) return diagnostics.str();
        }
        return "defaults";
    });
    // A result starting with "skip" means the memory cap could not be set on this system.
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "defaults");
}

// Unlike malformed JSON, these give defaults without a line: text the test names as UTF-16, text
// with bad bytes, a missing file and a folder.
TEST(SettingsFile, UnreadableFilesGiveDefaultsSilently) {
    TempFolder folder;
    const fs::path utf16 = folder.write("utf16.json", std::string("\xFF\xFE{\0}\0", 6));
    const fs::path bad_bytes = folder.write("bad.json", "{\"schema_version\": 2, \"x\": \"\xC3\x28\"}");
    fs::create_directories(folder.path() / "folder.json");
    for (const fs::path& path : {utf16, bad_bytes, folder.path() / "missing.json", folder.path() / "folder.json"}) {
        std::ostringstream diagnostics;
        EXPECT_EQ(load_settings(path, diagnostics), (Settings{1, false})) << path;
        EXPECT_EQ(diagnostics.str(), "") << path;
    }
    std::ostringstream diagnostics;
    // No settings location at all (std::nullopt) also gives defaults.
    EXPECT_EQ(load_settings(std::nullopt, diagnostics), (Settings{1, false}));
}

TEST(SettingsFile, SaveFailuresLeaveTheOldFile) {
    // With no location, the save fails with the same text settings_folder_missing() gives.
    EXPECT_EQ(save_settings(std::nullopt, 1, true).error(), settings_folder_missing());

    TempFolder folder;
    // A regular file where the folder should be makes the write fail with the system's error,
    // which includes its number.
    const fs::path blocker = folder.write("not-a-folder", "x");
    const auto failed = save_settings(blocker / "settings.json", 1, true);
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error(), ::testing::HasSubstr("(os error "));
}

// A link left at settings.json.tmp pointing at another file must be replaced, not written through.
// The victim keeps its text and settings.json gets the new content.
TEST(SettingsFile, StaleTemporaryFileIsReplacedNotFollowed) {
    TempFolder folder;
    const fs::path victim = folder.write("victim", "keep me");
    const fs::path file = folder.path() / "settings.json";
    if (!test::make_symlink(victim, folder.path() / "settings.json.tmp", test::LinkTo::File))
        GTEST_SKIP() << test::NO_LINKS_HERE;
    ASSERT_TRUE(save_settings(file, 1, false));
    EXPECT_EQ(test::read_file(victim), "keep me");
    EXPECT_EQ(parse_settings(test::read_file(file)), (Settings{1, false}));
}

// Several writers at once (two windows toggling the check box): every save
// succeeds and a reader only ever sees one whole file.
TEST(SettingsFile, ConcurrentSavesNeitherFailNorExposeAPartialFile) {
    TempFolder folder;
    const fs::path file = folder.path() / "settings.json";
    ASSERT_TRUE(save_settings(file, 1, false));

    // 4 writers by 100 saves give 400 saves. Each writes schema w * SAVES + i, so every save's
    // content differs, from 0 to 399.
    constexpr int WRITERS = 4;
    constexpr int SAVES = 100;
    std::atomic<int> failures{0};
    std::atomic<int> bad_reads{0};
    std::atomic<bool> writing{true};
    // It reads as the program does. On Windows no file open for reading can be
    // replaced (the rename is refused until it is closed, and a reader that does
    // not share deletion, as the C library's, refuses it too): a reader that
    // never lets go would hold off every save, so this one lets go between reads.
    std::thread reader([&] {
        while (writing.load()) {
            // Reads as load_settings does: regular files only, at most 1024 bytes. Any read
            // failure, parse failure or empty text counts as a bad read.
            const auto text = read_file(file, ReadRule::RegularFileOnly, 1024);
            if (!text || !parse_settings(*text) || text->empty()) ++bad_reads;
#ifdef _WIN32
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < SAVES; ++i)
                if (!save_settings(file, static_cast<std::uint32_t>(w * SAVES + i), i % 2 == 0)) ++failures;
        });
    for (std::thread& t : writers) t.join();
    // Cleared only after every writer has joined, so the reader covers the whole run.
    writing = false;
    reader.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0);
    // A single entry left: no writer's temporary file survives.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The existing schema 7 is kept while the unknown key "mine" is dropped, because the file is
// rewritten from Settings alone.
TEST(SettingsToggle, StoresTheChoiceKeepingTheSchemaAndDroppingOtherKeys) {
    TempFolder appdata;
    ScopedEnv env("APPDATA", appdata.path().string());
    const fs::path file = appdata.write("Quorvantis/settings.json", R"({"schema_version": 7, "mine": 1})");
    WindowHarness harness;
    AppWindow& window = harness.app();
    on_auto_association_toggled(window, true);
    EXPECT_EQ(window.get_auto_association(), true);
    EXPECT_EQ(window.get_status_kind(), 1);
    EXPECT_EQ(window.get_status_text(), "Automatic association updates enabled.");
    EXPECT_EQ(test::read_file(file), "{\n  \"schema_version\": 7,\n  \"auto_update_association\": true\n}");

    on_auto_association_toggled(window, false);
    EXPECT_EQ(window.get_auto_association(), false);
    EXPECT_EQ(window.get_status_text(), "Automatic association updates disabled.");
}

TEST(SettingsToggle, FailureRestoresThePreviousState) {
    TempFolder folder;
    // APPDATA names a regular file, so the settings folder cannot be created below it.
    ScopedEnv env("APPDATA", folder.write("file-not-folder", "x").string());
    WindowHarness harness;
    AppWindow& window = harness.app();
    on_auto_association_toggled(window, true);
    // The check box goes back to false, the state before the toggle, since nothing was stored.
    EXPECT_EQ(window.get_auto_association(), false);
    EXPECT_EQ(window.get_status_kind(), 2);
    // The folder cannot be made below a file: the system's words for it.
#ifdef _WIN32
    const std::string cause = os_error(ERROR_PATH_NOT_FOUND).text();
#else
    const std::string cause = "Not a directory (os error 20)";
#endif
    EXPECT_EQ(window.get_status_text().toStdString(), "Could not save settings: " + cause);
}

// Without APPDATA, XDG_CONFIG_HOME and HOME there is no settings folder: the save names
// what this platform lacks.
TEST(SettingsToggle, NoHomeNamesWhatIsMissing) {
    // std::nullopt unsets each variable, leaving no folder to derive on any platform.
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    WindowHarness harness;
    AppWindow& window = harness.app();
    on_auto_association_toggled(window, true);
    EXPECT_EQ(window.get_auto_association(), false);
    EXPECT_EQ(window.get_status_kind(), 2);
    EXPECT_EQ(window.get_status_text(), QStringLiteral("Could not save settings: ") + settings_folder_missing());
}

}  // namespace
}  // namespace qv
