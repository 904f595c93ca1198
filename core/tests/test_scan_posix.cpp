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
// POSIX-only cases: FIFOs, names that are not UTF-8, permission bits, descriptor limits.

struct RecordPathBytesCase {
    const char* name;
    std::string native;
    std::string record;
};

void PrintTo(const RecordPathBytesCase& c, std::ostream* os) { *os << c.name; }

const RecordPathBytesCase kRecordPathBytesCases[] = {
    {"invalid_byte_replaced", "x\xFF.bin", "x\xEF\xBF\xBD.bin"},
    {"truncated_sequence_one_replacement", "\xE2\x82.bin", "\xEF\xBF\xBD.bin"},
    {"overlong_each_byte_replaced", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class RecordPathBytes : public ::testing::TestWithParam<RecordPathBytesCase> {};

TEST_P(RecordPathBytes, ReplacesWhatIsNotUtf8) {
    EXPECT_EQ(to_manifest_path(GetParam().native), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordPathBytes, ::testing::ValuesIn(kRecordPathBytesCases),
                         [](const auto& row) { return std::string(row.param.name); });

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
