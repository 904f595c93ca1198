/*
 * Tests for the size-only comparison of a folder against a baseline and for the single-file size
 * check beneath it. quick_compare gets a TempDir and a baseline of path and size records, and must
 * return four bytewise-sorted lists in which ignored paths never appear. stat_against_size runs
 * from a table, once by the folder's path and once through an OpenFolder handle, and the two must
 * agree.
 */
#include "core/compare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "baseline_fixture.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::baseline;
using test::TempDir;
using Paths = std::vector<std::string>;

// The contents "xyz" and "12" are arbitrary, but each file keeps its recorded size, so a clean
// result shows that only sizes are compared.
TEST(QuickCompare, SameSizesGiveEmptyListsEvenWithChangedContent) {
    TempDir dir;
    dir.write("a.pak", "xyz");
    dir.write("sub/b.bin", "12");
    const auto diff = quick_compare(dir.path(), baseline({{"a.pak", 3}, {"sub/b.bin", 2}}));
    ASSERT_TRUE(diff) << diff.error().text();
    EXPECT_EQ(diff->added, Paths{});
    EXPECT_EQ(diff->modified, Paths{});
    EXPECT_EQ(diff->missing, Paths{});
    EXPECT_EQ(diff->missing_critical, Paths{});
}

TEST(QuickCompare, EmptyFolderMissesEveryRecord) {
    TempDir dir;
    const auto diff = quick_compare(dir.path(), baseline({{"c/d.txt", 1}, {"bin/Game.exe", 2}, {"a.pak", 3}}));
    ASSERT_TRUE(diff);
    // The records go in unsorted and come out sorted, and only the .exe record also lands in
    // missing_critical.
    EXPECT_EQ(diff->missing, (Paths{"a.pak", "bin/Game.exe", "c/d.txt"}));
    EXPECT_EQ(diff->missing_critical, Paths{"bin/Game.exe"});
    EXPECT_EQ(diff->added, Paths{});
    EXPECT_EQ(diff->modified, Paths{});
}

TEST(QuickCompare, IgnoredPathsAreInNoList) {
    TempDir dir;
    dir.write(".quorvantisignore", "*.pak\n");
    dir.write("changed.pak", "12345");  // recorded with another size
    dir.write("new.pak", "1");          // on disk, no record
    dir.write("new.bin", "1");
    dir.write("run.log", "1");
    const auto diff = quick_compare(
        dir.path(), baseline({{"changed.pak", 1}, {"gone.pak", 1}, {"old/run.log", 1}, {"kept.bin", 1}}));
    ASSERT_TRUE(diff);
    // The ignore file names only *.pak, yet the expectations also keep run.log, old/run.log and
    // the ignore file itself out of every list.
    EXPECT_EQ(diff->added, Paths{"new.bin"});
    EXPECT_EQ(diff->modified, Paths{});
    EXPECT_EQ(diff->missing, Paths{"kept.bin"});
}

TEST(QuickCompare, ListsSortBytewise) {
    TempDir dir;
    dir.write("a.pak", "11");
    dir.write("B.pak", "11");
    dir.write("b/new", "");
    dir.write("C/new", "");  // no "B/new": folders that ignore case would make it "b/new"
    dir.write("b.new", "");
    const auto diff = quick_compare(dir.path(), baseline({{"a.pak", 1}, {"B.pak", 1}, {"z.exe", 1}, {"Y.dll", 1}}));
    ASSERT_TRUE(diff);
    // Bytewise order puts B (0x42) before a (0x61), and "." (0x2E) before "/" (0x2F), so C/new <
    // b.new < b/new. a.pak and B.pak hold 2 bytes against a recorded 1.
    EXPECT_EQ(diff->modified, (Paths{"B.pak", "a.pak"}));
    EXPECT_EQ(diff->added, (Paths{"C/new", "b.new", "b/new"}));
    EXPECT_EQ(diff->missing, (Paths{"Y.dll", "z.exe"}));
    EXPECT_EQ(diff->missing_critical, (Paths{"Y.dll", "z.exe"}));
}

// ---------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    const char* path;
    std::uint64_t expected;
    SizeCheck::Kind kind;
    // The size found on disk: the table expects it nonzero only for Resized, where it is the 3
    // bytes of "abc".
    std::uint64_t found;
    bool needs_links = false;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.path; }

// Anything that is not a regular file at the record path counts as Gone, not as an error: a
// missing file, a file used as a parent, a directory, a link to one, or a dangling link.
const SizeCase kSizeCases[] = {
    {"same", "data/a.pak", 3, SizeCheck::Kind::Same, 0},
    {"resized", "data/a.pak", 4, SizeCheck::Kind::Resized, 3},
    {"deleted", "data/gone.pak", 3, SizeCheck::Kind::Gone, 0},
    {"parent_is_a_file", "data/a.pak/x", 3, SizeCheck::Kind::Gone, 0},
    {"now_a_directory", "data", 3, SizeCheck::Kind::Gone, 0},
    {"link_to_file_followed", "link.pak", 3, SizeCheck::Kind::Same, 0, true},
    {"link_to_directory", "dirlink", 3, SizeCheck::Kind::Gone, 0, true},
    {"dangling_link", "dangling", 3, SizeCheck::Kind::Gone, 0, true},
    {"leading_slash_stays_inside", "/data/a.pak", 3, SizeCheck::Kind::Same, 0},
};

class StatAgainstSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(StatAgainstSize, LooksAtFileAgain) {
    TempDir dir;
    dir.write("data/a.pak", "abc");
    // All three links are made for every row, so one failure marks them all unusable. Link targets
    // are relative to the folder, and "nowhere" does not exist.
    const bool links = test::make_symlink("data/a.pak", dir.path() / "link.pak", test::LinkTo::File) &&
                       test::make_symlink("data", dir.path() / "dirlink", test::LinkTo::Directory) &&
                       test::make_symlink("nowhere", dir.path() / "dangling", test::LinkTo::File);
    const auto& c = GetParam();
    if (c.needs_links && !links) GTEST_SKIP() << test::NO_LINKS_HERE;
    // By the folder's path, and below the folder held open as a run holds it.
    const OpenFolder held(dir.path());
    for (const auto& check : {stat_against_size(dir.path(), c.path, c.expected),
                              stat_against_size(held, fs::path(c.path), c.expected)}) {
        ASSERT_TRUE(check) << check.error().text();
        EXPECT_EQ(check->kind, c.kind);
        EXPECT_EQ(check->found_size, c.found);
    }
}

// Each row's name field becomes its test name, such as
// Table/StatAgainstSize.LooksAtFileAgain/resized.
INSTANTIATE_TEST_SUITE_P(Table, StatAgainstSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DisappearedError, TextAndNotFoundKind) {
    const IoError error = disappeared_error("Data/a.pak");
    EXPECT_EQ(error.text(),
              "Data/a.pak disappeared while the baseline was being updated, so nothing was written. Close anything "
              "installing or patching the game, then run Update again.");
    EXPECT_TRUE(error.not_found());
}

}  // namespace
}  // namespace qv
