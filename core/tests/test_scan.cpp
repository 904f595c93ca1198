#include "core/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/stop.h"
#include "glob.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> user_patterns(const IgnoreMatcher& matcher) {
    return {matcher.patterns.begin() + DEFAULT_IGNORE_PATTERNS.size(), matcher.patterns.end()};
}

// "record path size" per scanned file, in scan order.
std::vector<std::string> listing(const std::vector<ScannedFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(to_manifest_path(f.relative_path.native()) + " " + std::to_string(f.size));
    return out;
}

// ---------------------------------------------------------------------------
// Record paths.

// Native names that are not UTF-8 exist only on POSIX (test_scan_posix.cpp).
struct RecordPathCase {
    const char* name;
    std::string native;
    std::string record;
};

void PrintTo(const RecordPathCase& c, std::ostream* os) { *os << c.name; }

const RecordPathCase kRecordPathCases[] = {
    {"plain", "a/b.txt", "a/b.txt"},
    {"empty_for_root_file", "", ""},
    {"backslash_becomes_slash", "a\\b", "a/b"},
    {"no_leading_slash", "\\x", "x"},
    {"valid_utf8_kept", "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC", "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC"},
};

class RecordPath : public ::testing::TestWithParam<RecordPathCase> {};

TEST_P(RecordPath, ConvertsNativePath) {
    const std::string& native = GetParam().native;
    EXPECT_EQ(to_manifest_path(fs::path(std::u8string(native.begin(), native.end())).native()), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordPath, ::testing::ValuesIn(kRecordPathCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Ignore rules: the built-ins followed by the user's lines.

struct IgnoreCase {
    const char* name;
    std::vector<std::string> lines;
    const char* path;
    bool ignored;
};

void PrintTo(const IgnoreCase& c, std::ostream* os) { *os << c.path; }

const IgnoreCase kIgnoreCases[] = {
    {"builtin_log_at_depth", {}, "logs/x.log", true},
    {"builtin_tmp", {}, "a.tmp", true},
    {"builtin_crash_dumps", {}, "CrashDumps/1/dump.dmp", true},
    {"builtin_shader_cache", {}, "ShaderCache/a.bin", true},
    {"builtin_saved", {}, "Saved/Config/a.ini", true},
    {"builtin_baseline", {}, ".qvantis", true},
    {"builtin_legacy_baseline", {}, ".quorvantis.bin", true},
    {"builtin_json", {}, ".quorvantis.json", true},
    {"builtin_ignore_file", {}, ".quorvantisignore", true},
    {"builtin_crash_dumps_top_level_only", {}, "sub/CrashDumps/x", false},
    {"builtin_baseline_root_only", {}, "sub/.qvantis", false},
    {"builtin_log_case_sensitive", {}, "game.LOG", false},
    {"builtin_saved_root_file", {}, "Saved", false},
    {"builtin_ordinary_file", {}, "bin/game.exe", false},
    {"user_name_is_root_file", {"Logs"}, "Logs", true},
    {"user_name_not_folder_content", {"Logs"}, "Logs/a.txt", false},
    {"user_folder_content", {"Logs/**"}, "Logs/a.txt", true},
    {"user_leading_slash_nothing", {"/Logs/**"}, "Logs/a.txt", false},
    {"user_backslash_is_separator", {"Movies\\*.bik"}, "Movies/a.bik", true},
    {"user_line_trimmed", {"\xC2\xA0 *.pak\t\xE3\x80\x80"}, "a.pak", true},
    {"user_comment_skipped", {"#*.pak"}, "#x.pak", false},
    {"user_comment_after_trim", {"  # x"}, "# x", false},
    {"user_bad_line_dropped_rest_apply", {"[abc", "*.pak"}, "a.pak", true},
    {"user_bad_line_matches_nothing", {"[abc", "*.pak"}, "[abc", false},
    {"user_bom_stays_in_pattern", {"\xEF\xBB\xBF*.pak"}, "a.pak", false},
};

class IgnoreRules : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(IgnoreRules, DecidesPath) {
    const auto& c = GetParam();
    EXPECT_EQ(is_ignored(build_ignore_matcher(c.lines), c.path), c.ignored) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Table, IgnoreRules, ::testing::ValuesIn(kIgnoreCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(IgnoreRules, PatternsKeepCompileOrderWithoutBadLines) {
    const auto matcher = build_ignore_matcher({"b/**", "", "[x", "  a\\c  ", "# note"});
    EXPECT_EQ(matcher.patterns.size(), DEFAULT_IGNORE_PATTERNS.size() + 2);
    EXPECT_TRUE(std::equal(DEFAULT_IGNORE_PATTERNS.begin(), DEFAULT_IGNORE_PATTERNS.end(), matcher.patterns.begin()));
    EXPECT_EQ(user_patterns(matcher), (std::vector<std::string>{"b/**", "a/c"}));
}

// A line longer than the pattern cap is dropped the way a line that does not compile is.
TEST(IgnoreRules, OverLongLineIsDroppedLikeABadLine) {
    const std::string at_cap(IGNORE_PATTERN_MAX_BYTES, 'a');
    const std::string over_cap(IGNORE_PATTERN_MAX_BYTES + 1, 'b');
    const auto matcher = build_ignore_matcher({over_cap, " " + at_cap + " ", "*.pak"});
    EXPECT_EQ(user_patterns(matcher), (std::vector<std::string>{at_cap, "*.pak"}));
    EXPECT_TRUE(is_ignored(matcher, at_cap));
    EXPECT_FALSE(is_ignored(matcher, over_cap));
    EXPECT_TRUE(is_ignored(matcher, "a.pak"));
}

// Hand-written general lines (wildcards in the middle, a literal start or end
// of their own) take room by what a path can meet, not by how many there are:
// twenty thousand of them all apply, the last as well as the first.
TEST(IgnoreRules, TwentyThousandHandWrittenLinesAllApply) {
    auto number = [](std::size_t i) {
        std::string n = std::to_string(i);
        return std::string(5 - n.size(), '0') + n;
    };
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {"Mods/Mod_{}_*/*.esp", "Mods/Mod_{}_v2/x/plugin.esp"},
        {"Data/*_{}_backup.pak", "Data/textures_{}_backup.pak"},
        {"Saves/slot_{}_*.sav", "Saves/slot_{}_auto.sav"},
        {"Config/*/user_{}.ini", "Config/Player/user_{}.ini"},
    };
    auto fill = [&](std::string text, std::size_t i) { return text.replace(text.find("{}"), 2, number(i)); };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 20000; ++i) lines.push_back(fill(shapes[i % 4].first, i));
    const auto matcher = build_ignore_matcher(lines);
    EXPECT_TRUE(matcher.not_applied.empty()) << matcher.not_applied.size() << " lines not applied";
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{7777}, std::size_t{19998}, std::size_t{19999}})
        EXPECT_TRUE(is_ignored(matcher, fill(shapes[i % 4].second, i))) << i;
    EXPECT_FALSE(is_ignored(matcher, fill(shapes[3].second, 20001)));
    EXPECT_FALSE(is_ignored(matcher, fill(shapes[0].second, 19999))) << "a line of another shape";
    EXPECT_TRUE(unapplied_ignore_lines(lines).empty());
}

// A line that does not apply is listed by its place among the pattern lines:
// one that does not compile, one over long, and those beyond a bound of the
// matcher (here lines with no literal start or end, which every path would
// run). The lines after them still apply, a repeated line too.
TEST(IgnoreRules, LinesThatDoNotApplyAreListedAndTheRestApply) {
    // 4,005 places each (4,004 instructions and the end): sixteen fit in the 65,536, the next do not.
    auto loose = [](std::size_t i) { return "*" + std::string(4000, '?') + std::to_string(10 + i) + "*"; };
    const std::size_t fit = GlobSet::MAX_PATH_POSITIONS / 4005;
    std::vector<std::string> lines = {"[x", std::string(IGNORE_PATTERN_MAX_BYTES + 1, 'b')};
    for (std::size_t i = 0; i < fit + 2; ++i) lines.push_back(loose(i));
    const std::vector<std::string> after = {"x*y", loose(0), "data/[[]1].pak", "*.pak"};
    lines.insert(lines.end(), after.begin(), after.end());

    const std::vector<std::size_t> expected = {0, 1, 2 + fit, 3 + fit};
    const auto matcher = build_ignore_matcher(lines);
    EXPECT_EQ(matcher.not_applied, expected);
    EXPECT_EQ(unapplied_ignore_lines(lines), expected);
    EXPECT_EQ(user_patterns(matcher).size(), lines.size() - expected.size());
    EXPECT_TRUE(is_ignored(matcher, std::string(4000, 'q') + std::to_string(10 + fit - 1) + "z"));
    EXPECT_FALSE(is_ignored(matcher, std::string(4000, 'q') + std::to_string(10 + fit) + "z"));
    for (const char* path : {"x/y", "data/[1].pak", "a.pak"}) EXPECT_TRUE(is_ignored(matcher, path)) << path;
}

// Blank and comment lines are not counted: the place of a line is among the pattern lines, as the Ignore List shows them.
TEST(IgnoreFile, LinesThatDoNotApplyAreCountedAmongPatternLines) {
    TempDir dir;
    dir.write(".quorvantisignore", "# notes\n\n*.pak\n  [bad\n\n# more\n{a,{b}}\nok/**\n");
    const auto matcher = load_ignore_file(dir.path());
    EXPECT_EQ(matcher.not_applied, (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(is_ignored(matcher, "ok/x"));
}

// A stop ends the reading of the costliest file with the matcher that ignores
// nothing, and the listing that would follow ends as cancelled.
TEST(IgnoreFile, StopEndsTheReadingAndTheListing) {
    TempDir dir;
    std::string content;
    while (content.size() < IGNORE_FILE_MAX_BYTES - 100)
        content += "*{a,b}{c,d}{e,f}{g,h}{i,j}{k,l}{m,n}{o,p}{q,r}{s,t}*" + std::to_string(content.size()) + "\n";
    dir.write(".quorvantisignore", content);
    dir.write("a.log", "log");
    StopSource stop;
    stop.request_stop();
    const auto matcher = load_ignore_file(dir.path(), stop.get_token());
    EXPECT_FALSE(is_ignored(matcher, ".qvantis"));
    const auto files = scan_folder(dir.path(), matcher, stop.get_token());
    ASSERT_FALSE(files.has_value());
    EXPECT_TRUE(files.error().cancelled());
    // Without the stop, the same file is read to its end.
    EXPECT_TRUE(is_ignored(load_ignore_file(dir.path()), "a.log"));
}

TEST(IgnoreRules, EmptyMatcherIgnoresNothing) { EXPECT_FALSE(is_ignored(IgnoreMatcher{}, ".qvantis")); }

TEST(IgnoreFile, CrlfLinesCommentsAndBackslashes) {
    TempDir dir;
    dir.write(".quorvantisignore", "  *.pak  \r\n# comment\r\n\r\nMovies\\*.bik\r\nmods/**");
    const auto matcher = load_ignore_file(dir.path());
    EXPECT_EQ(user_patterns(matcher), (std::vector<std::string>{"*.pak", "Movies/*.bik", "mods/**"}));
    EXPECT_TRUE(is_ignored(matcher, "Movies/intro.bik"));
}

TEST(IgnoreFile, LoneCarriageReturnIsNoLineBreak) {
    TempDir dir;
    dir.write(".quorvantisignore", "a\rb\n");
    EXPECT_EQ(user_patterns(load_ignore_file(dir.path())), (std::vector<std::string>{"a\rb"}));
}

TEST(IgnoreFile, ByteOrderMarkStaysInFirstLine) {
    TempDir dir;
    dir.write(".quorvantisignore", "\xEF\xBB\xBF*.pak\n*.bik\n");
    const auto matcher = load_ignore_file(dir.path());
    EXPECT_EQ(user_patterns(matcher), (std::vector<std::string>{"\xEF\xBB\xBF*.pak", "*.bik"}));
    EXPECT_FALSE(is_ignored(matcher, "a.pak"));
}

// A file at the cap is read; one a byte over is not, and the matcher says so.
TEST(IgnoreFile, FileOverTheSizeCapIsNotReadAndSaysSo) {
    TempDir dir;
    const std::string head = "*.pak\n#";
    dir.write(".quorvantisignore", head + std::string(IGNORE_FILE_MAX_BYTES - head.size(), '#'));
    IgnoreMatcher matcher = load_ignore_file(dir.path());
    EXPECT_EQ(user_patterns(matcher), (std::vector<std::string>{"*.pak"}));
    EXPECT_FALSE(matcher.file_too_large);

    dir.write(".quorvantisignore", head + std::string(IGNORE_FILE_MAX_BYTES - head.size() + 1, '#'));
    matcher = load_ignore_file(dir.path());
    EXPECT_TRUE(user_patterns(matcher).empty());
    EXPECT_TRUE(matcher.file_too_large);
    EXPECT_TRUE(is_ignored(matcher, "a.log")) << "the built-in patterns still apply";
}

// ---------------------------------------------------------------------------
// The folder scan.

TEST(ScanFolder, SortsComponentWiseWithSizes) {
    TempDir dir;
    dir.write("b", "bb");
    dir.write("a/z", "z");
    dir.write("a.txt", "ttt");
    dir.write("a0", "");
    dir.write("a/b/c", "cccc");
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files) << files.error().text();
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"a/b/c 4", "a/z 1", "a.txt 3", "a0 0", "b 2"}));
}

TEST(ScanFolder, LeavesOutIgnoredFiles) {
    TempDir dir;
    dir.write("keep.pak", "k");
    dir.write("run.log", "");
    dir.write("Saved/x.sav", "");
    dir.write(".qvantis", "");
    dir.write("mods/m.bin", "");
    const auto files = scan_folder(dir.path(), build_ignore_matcher({"mods/**"}));
    ASSERT_TRUE(files);
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"keep.pak 1"}));
}

TEST(ScanFolder, FollowsRootThatIsALink) {
    TempDir dir;
    dir.write("game/a", "a");
    if (!test::make_symlink(dir.path() / "game", dir.path() / "link", test::LinkTo::Directory))
        GTEST_SKIP() << test::NO_LINKS_HERE;
    const auto files = scan_folder(dir.path() / "link", build_ignore_matcher({}));
    ASSERT_TRUE(files);
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"a 1"}));
}

TEST(ScanFolder, MissingRootIsEmpty) {
    TempDir dir;
    const auto files = scan_folder(dir.path() / "nope", build_ignore_matcher({}));
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
}

TEST(ScanFolder, RootFileIsOneEntryWithEmptyPath) {
    TempDir dir;
    const auto file = dir.write("game.bin", "12345");
    const auto files = scan_folder(file, build_ignore_matcher({}));
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_TRUE((*files)[0].relative_path.empty());
    EXPECT_EQ((*files)[0].size, 5u);
}

}  // namespace
}  // namespace qv
