#include "core/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> user_patterns(const IgnoreMatcher& matcher) {
    return {matcher.patterns.begin() + DEFAULT_IGNORE_PATTERNS.size(), matcher.patterns.end()};
}

// "path size" per scanned file, in scan order.
std::vector<std::string> listing(const std::vector<ScannedFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.relative_path.native() + " " + std::to_string(f.size));
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// Record paths.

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
    {"invalid_byte_replaced", "x\xFF.bin", "x\xEF\xBF\xBD.bin"},
    {"truncated_sequence_one_replacement", "\xE2\x82.bin", "\xEF\xBF\xBD.bin"},
    {"overlong_each_byte_replaced", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"valid_utf8_kept", "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC", "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC"},
};

class RecordPath : public ::testing::TestWithParam<RecordPathCase> {};

TEST_P(RecordPath, ConvertsNativePath) { EXPECT_EQ(to_manifest_path(GetParam().native), GetParam().record); }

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

// Anything but a readable regular UTF-8 file contributes no lines, and never blocks.
TEST(IgnoreFile, UnusableFilesGiveOnlyBuiltIns) {
    struct Case {
        const char* name;
        void (*make)(const TempDir&);
    };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}},
        {"not_utf8", [](const TempDir& d) { d.write(".quorvantisignore", "*.pak\n\xFF\n"); }},
        {"directory", [](const TempDir& d) { fs::create_directory(d.path() / ".quorvantisignore"); }},
        {"fifo", [](const TempDir& d) { ASSERT_EQ(mkfifo((d.path() / ".quorvantisignore").c_str(), 0644), 0); }},
        {"symlink",
         [](const TempDir& d) {
             d.write("real", "*.pak\n");
             fs::create_symlink("real", d.path() / ".quorvantisignore");
         }},
        {"over_the_size_cap",
         [](const TempDir& d) {
             d.write(".quorvantisignore", "*.pak\n" + std::string(IGNORE_FILE_MAX_BYTES, '#'));
         }},
        {"sparse_giant",
         [](const TempDir& d) { ASSERT_TRUE(test::make_sparse_file(d.path() / ".quorvantisignore", off_t{1} << 30)); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.make(dir);
        const auto matcher = load_ignore_file(dir.path());
        EXPECT_EQ(matcher.patterns.size(), DEFAULT_IGNORE_PATTERNS.size()) << c.name;
        EXPECT_TRUE(is_ignored(matcher, "x.log")) << c.name;
        EXPECT_FALSE(is_ignored(matcher, "a.pak")) << c.name;
    }
}

TEST(IgnoreFile, FileAtTheSizeCapIsRead) {
    TempDir dir;
    const std::string head = "*.pak\n#";
    dir.write(".quorvantisignore", head + std::string(IGNORE_FILE_MAX_BYTES - head.size(), '#'));
    EXPECT_EQ(user_patterns(load_ignore_file(dir.path())), (std::vector<std::string>{"*.pak"}));
}

// Whatever the file holds, loading it takes bounded memory: a file filled to the
// cap with the shortest patterns (the costliest per byte) or with the longest
// kept ones, an over-long line, or a sparse giant.
TEST(IgnoreFile, MemoryStaysBoundedWhateverTheFileHolds) {
    auto filled_with = [](const std::string& line) {
        std::string content;
        while (content.size() + line.size() + 1 <= IGNORE_FILE_MAX_BYTES) content += line + "\n";
        return content;
    };
    std::string long_line = std::string(IGNORE_PATTERN_MAX_BYTES / 2, 'a') + "*[a-z]?{x,y}/**/";
    long_line.resize(IGNORE_PATTERN_MAX_BYTES, 'c');
    const std::string contents[] = {filled_with("?"), filled_with(long_line),
                                    std::string(IGNORE_FILE_MAX_BYTES, 'x')};
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (const std::string& content : contents) {
        dirs.push_back(std::make_unique<TempDir>());
        dirs.back()->write(".quorvantisignore", content);
    }
    dirs.push_back(std::make_unique<TempDir>());
    ASSERT_TRUE(test::make_sparse_file(dirs.back()->path() / ".quorvantisignore", off_t{1} << 30));

    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        if (!test::limit_address_space(std::size_t{128} << 20)) return "skip: cannot limit the address space";
        std::string counts;
        for (const auto& dir : dirs) counts += std::to_string(user_patterns(load_ignore_file(dir->path())).size()) + " ";
        return counts;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, std::to_string(IGNORE_FILE_MAX_BYTES / 2) + " " +
                           std::to_string(IGNORE_FILE_MAX_BYTES / (IGNORE_PATTERN_MAX_BYTES + 1)) + " 0 0 ");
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

TEST(ScanFolder, NeitherFollowsNorListsLinks) {
    TempDir outside;
    outside.write("secret", "s");
    TempDir dir;
    dir.write("real/file", "f");
    fs::create_symlink(dir.path() / "real/file", dir.path() / "file-link");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "dir-link");
    fs::create_directory_symlink(outside.path(), dir.path() / "outside-link");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files);
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"real/file 1"}));
}

TEST(ScanFolder, FollowsRootThatIsALink) {
    TempDir dir;
    dir.write("game/a", "a");
    fs::create_directory_symlink(dir.path() / "game", dir.path() / "link");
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

TEST(ScanFolder, KeepsNamesThatAreNotUtf8Natively) {
    TempDir dir;
    dir.write("bad\xFF.bin", "x");
    dir.write("a\\b", "yy");
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files);
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"a\\b 2", "bad\xFF.bin 1"}));
    EXPECT_EQ(to_manifest_path((*files)[1].relative_path.native()), "bad\xEF\xBF\xBD.bin");
}

TEST(ScanFolder, FindsTwoNamesThatShareARecordPath) {
    struct Row {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> clash;
    };
    const Row rows[] = {
        {"bytes_that_are_not_utf8", {"bin/x\xff.dll", "bin/x\xfe.dll", "bin/y.dll"},
         "bin/x\\xFE.dll and bin/x\\xFF.dll would both be recorded as bin/x\xEF\xBF\xBD.dll, so the baseline could not "
         "tell them apart. Rename one of them, then try again."},
        {"backslash_beside_folder", {"back\\slash.dll", "back/slash.dll"},
         "back/slash.dll and back\\slash.dll would both be recorded as back/slash.dll, so the baseline could not tell "
         "them apart. Rename one of them, then try again."},
        {"distinct_names", {"a.dll", "b/a.dll", "x\xff.dll", "\xEF\xBF\xBD.dll"}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const auto& file : row.files) dir.write(file, "same bytes");
        const auto scanned = scan_folder(dir.path(), build_ignore_matcher({}));
        ASSERT_TRUE(scanned);
        ASSERT_EQ(scanned->size(), row.files.size());
        const auto clash = find_record_path_clash(*scanned);
        ASSERT_EQ(clash.has_value(), row.clash.has_value());
        if (clash) {
            EXPECT_EQ(record_path_clash_error(*clash).text(), *row.clash);
        }
    }
}

TEST(ScanFolder, SkipsFolderThatCannotBeOpened) {
    TempDir dir;
    dir.write("a/1", "1");
    dir.write("locked/secret", "s");
    dir.write("z", "zz");
    test::open_for_others(dir.path());
    fs::permissions(dir.path() / "locked", fs::perms::none);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (DIR* d = opendir((root / "locked").c_str())) {
            closedir(d);
            return "skip: access is not denied here";
        }
        const auto files = scan_folder(root, build_ignore_matcher({}));
        return files ? joined(listing(*files)) : "error: " + files.error().text();
    });
    if (!result) GTEST_SKIP() << "could not run the scan as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "a/1 1\nz 2\n");
}

// A folder that can be listed but not searched: its entries are known, their sizes are not.
TEST(ScanFolder, FailsWhenSizeOfKeptFileCannotBeRead) {
    TempDir dir;
    dir.write("ok", "1");
    dir.write("listable/file", "22");
    dir.write("listable/skipped.log", "");
    test::open_for_others(dir.path());
    fs::permissions(dir.path() / "listable", fs::perms::owner_read | fs::perms::others_read);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (access((root / "listable").c_str(), X_OK) == 0) return "skip: access is not denied here";
        const auto files = scan_folder(root, build_ignore_matcher({}));
        if (files) return "listed: " + joined(listing(*files));
        return std::to_string(files.error().code) + " " + files.error().text();
    });
    if (!result) GTEST_SKIP() << "could not run the scan as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, std::to_string(EACCES) + " IO error for operation on " + fs::canonical(root).native() +
                           "/listable/file: " + os_error(EACCES).text());
}

// However deep the tree, the walk holds a bounded number of folder handles: with
// descriptors for exactly that many, a deep tree must still be listed whole.
TEST(ScanFolder, ListsDeepTreeWithinHandleBudget) {
    TempDir dir;
    std::vector<std::string> expected;
    std::string level;
    for (int depth = 0; depth < 25; ++depth) {
        // Leaves beside the chain, named per level so that in any listing order some
        // come after it: the walk must come back to folders it had to close.
        const std::string n = std::to_string(depth);
        for (const std::string& leaf : {"a" + n, "m" + n, "z" + n}) {
            dir.write(level + leaf + "/f", "x");
            expected.push_back(level + leaf + "/f 1");
        }
        level += "c" + n + "/";
        fs::create_directories(dir.path() / level);
    }
    dir.write(level + "end", "e");
    expected.push_back(level + "end 1");
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        auto key = [](const std::string& s) {
            std::string k = s.substr(0, s.rfind(' '));
            std::replace(k.begin(), k.end(), '/', '\x01');
            return k;
        };
        return key(x) < key(y);
    });

    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        // New descriptors take the lowest free numbers below the limit: set it so
        // that exactly ten are free.
        int limit = 0;
        for (int fd = 0, free_slots = 0; free_slots < 10; ++fd) {
            if (fcntl(fd, F_GETFD) < 0) ++free_slots;
            limit = fd + 1;
        }
        const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "skip: cannot lower the descriptor limit";
        const auto files = scan_folder(root, build_ignore_matcher({}));
        return files ? joined(listing(*files)) : "error: " + files.error().text();
    });
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, joined(expected));
}

}  // namespace
}  // namespace qv
