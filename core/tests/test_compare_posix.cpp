/*
 * POSIX-only checks of how quick_compare and stat_against_size handle denied permissions and file
 * names that are not UTF-8. The permission tests run their body in a child process as an
 * unprivileged user. The child passes back one string: a result, or a message starting with "skip"
 * when the setup does not deny access there.
 */
#include "core/compare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "baseline_fixture.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::baseline;
using test::TempDir;
using Paths = std::vector<std::string>;

// ---------------------------------------------------------------------------
// POSIX-only cases: permission bits, names that are not UTF-8.

TEST(QuickCompare, ScanErrorIsTheResult) {
    TempDir dir;
    dir.write("listable/file", "1");
    test::open_for_others(dir.path());
    // The permissions are replaced, so listable keeps only its read bits: others can list it but
    // cannot reach the file inside.
    fs::permissions(dir.path() / "listable", fs::perms::owner_read | fs::perms::others_read);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (access((root / "listable").c_str(), X_OK) == 0) return "skip: access is not denied here";
        const auto diff = quick_compare(root, baseline({{"listable/file", 1}}));
        return diff ? "compared" : diff.error().text();
    });
    // An empty result means no child could run as that user.
    if (!result) GTEST_SKIP() << "could not run as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    // The scan error becomes the whole result, naming the file under the canonical root with the
    // OS text for EACCES.
    EXPECT_EQ(*result, "IO error for operation on " + fs::canonical(root).native() + "/listable/file: " +
                           os_error(EACCES).text());
}

TEST(StatAgainstSizeNative, NamesThatAreNotUtf8AndRootFile) {
    TempDir dir;
    // The 0xFF byte makes the name invalid UTF-8, and the check must still find the file by its
    // native bytes.
    const auto file = dir.write("bad\xFF.bin", "12");
    EXPECT_EQ(stat_against_size(dir.path(), fs::path("bad\xFF.bin"), 2)->kind, SizeCheck::Kind::Same);
    // A scanned root that is itself a file has an empty relative path.
    EXPECT_EQ(stat_against_size(file, fs::path(), 2)->kind, SizeCheck::Kind::Same);
    // The same two lookups run below an OpenFolder handle, one of them opened on a file.
    EXPECT_EQ(stat_against_size(OpenFolder(dir.path()), fs::path("bad\xFF.bin"), 2)->kind, SizeCheck::Kind::Same);
    EXPECT_EQ(stat_against_size(OpenFolder(file), fs::path(), 2)->kind, SizeCheck::Kind::Same);
}

TEST(StatAgainstSizeDenied, ReturnsTheOsError) {
    TempDir dir;
    dir.write("locked/a.pak", "abc");
    test::open_for_others(dir.path());
    // With no permission bits at all, the child cannot enter locked, so the check fails instead of
    // reporting Gone.
    fs::permissions(dir.path() / "locked", fs::perms::none);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (access((root / "locked").c_str(), X_OK) == 0) return "skip: access is not denied here";
        const auto check = stat_against_size(root, "locked/a.pak", 3);
        const auto held = stat_against_size(OpenFolder(root), fs::path("locked/a.pak"), 3);
        // Only success against failure is compared between the two forms, and the returned code
        // and text come from the path form.
        if (held.has_value() != check.has_value()) return "held folder differs";
        return check ? "checked" : std::to_string(check.error().code) + " " + check.error().text();
    });
    if (!result) GTEST_SKIP() << "could not run as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, std::to_string(EACCES) + " " + os_error(EACCES).text());
}

}  // namespace
}  // namespace qv
