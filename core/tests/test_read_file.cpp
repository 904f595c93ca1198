/*
 * Tests, on POSIX, how read_file and os::File open and read. A byte cap must hold under both read
 * rules, even on an endless device. Under the regular-file rule FIFOs are refused and links are
 * not followed. Every way of opening a file must leave it in blocking mode, which the tests check
 * through /proc. A one-gigabyte sparse file must be refused inside a child process with a limited
 * address space. outcome flattens each result into one string, so a single equality compares
 * content, code and text together.
 */
#include "core/read_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <utility>

#include <filesystem>
#include <string>

#include "child.h"
#include "os/os.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// At_cap holds exactly 10 bytes and passes; over_cap holds 11 and fails with EFBIG.
constexpr std::uint64_t CAP = 10;

// "ok:{content}" or "{errno} {text}".
std::string outcome(const fs::path& path, ReadRule rule, std::uint64_t cap = CAP) {
    const auto content = read_file(path, rule, cap);
    // A success gives "ok:" followed by the content; a failure gives the code, a space and the
    // text.
    return content ? "ok:" + *content : std::to_string(content.error().code) + " " + content.error().text();
}

TEST(ReadFile, SizeCapHoldsForBothRules) {
    TempDir dir;
    const fs::path at_cap = dir.write("at_cap", std::string(CAP, 'a'));
    const fs::path over_cap = dir.write("over_cap", std::string(CAP + 1, 'b'));
    // The expected text names the cap, 10 bytes.
    const std::string too_large = std::to_string(EFBIG) + " larger than 10 bytes";
    for (const ReadRule rule : {ReadRule::Any, ReadRule::RegularFileOnly}) {
        EXPECT_EQ(outcome(at_cap, rule), "ok:" + std::string(CAP, 'a'));
        EXPECT_EQ(outcome(over_cap, rule), too_large);
        // NO_SIZE_LIMIT lifts the cap, so the 11 bytes are returned in full.
        EXPECT_EQ(outcome(over_cap, rule, NO_SIZE_LIMIT), "ok:" + std::string(CAP + 1, 'b'));
    }
    // An endless device ends at the cap when links are followed.
    EXPECT_EQ(outcome("/dev/zero", ReadRule::Any), too_large);
}

TEST(ReadFile, RegularFileOnlyRefusesWhatCouldBlockOrNeverEnd) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    fs::create_symlink(dir.write("real", "x"), dir.path() / "link");
    // The FIFO is refused as not a regular file, with no blocking wait for a writer.
    EXPECT_EQ(outcome(dir.path() / "fifo", ReadRule::RegularFileOnly), std::to_string(not_regular_file_error().code) + " not a regular file");
    EXPECT_EQ(outcome(dir.path() / "zero", ReadRule::RegularFileOnly), std::to_string(ELOOP) + " " + os_error(ELOOP).text());
    // A link fails with ELOOP whether it points to an endless device or to a regular file, so the
    // rule never follows links.
    EXPECT_EQ(outcome(dir.path() / "link", ReadRule::RegularFileOnly), std::to_string(ELOOP) + " " + os_error(ELOOP).text());
}

// The status flags of this process's descriptor for `path`, from /proc; -1 when
// none is open.
long open_flags_of(const fs::path& path) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // The error_code overload gives an empty path for an entry it cannot resolve, and that
        // entry is skipped instead of throwing.
        if (fs::read_symlink(entry.path(), ec) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string field; info >> field;) {
            if (field != "flags:") continue;
            std::string octal;
            info >> octal;
            // The value after "flags:" is parsed in base 8; "0100", for example, gives 64.
            return std::stol(octal, nullptr, 8);
        }
    }
    return -1;
}

// Every way of opening a regular file for reading leaves it in blocking mode:
// a file system may answer a read in non-blocking mode with EAGAIN.
TEST(ReadFile, RegularFilesAreReadBlocking) {
    TempDir dir;
    const fs::path file = dir.write("sub/file", "x");
    const os::Folder folder(dir.path());
    const std::pair<const char*, std::function<IoResult<os::File>()>> opens[] = {
        {"open, regular files only", [&] { return os::File::open(file, ReadRule::RegularFileOnly); }},
        {"open, anything", [&] { return os::File::open(file, ReadRule::Any); }},
        {"open_regular", [&] { return os::File::open_regular(file, false); }},
        {"open_in a path", [&] { return os::File::open_in(dir.path(), "sub/file"); }},
        {"open_in a held folder", [&] { return os::File::open_in(folder, "sub/file"); }},
    };
    for (const auto& [name, open] : opens) {
        // opened stays alive for this pass, so its descriptor is still open while the flags are
        // read.
        const auto opened = open();
        ASSERT_TRUE(opened) << name;
        // The canonical path is compared because the descriptor links show a resolved absolute
        // path.
        const long flags = open_flags_of(fs::canonical(file));
        ASSERT_NE(flags, -1) << name;
        EXPECT_EQ(flags & O_NONBLOCK, 0) << name;
    }
}

// A sparse giant is refused from its size: no memory for its content is ever taken.
TEST(ReadFile, SparseGiantIsRefusedWithinBoundedMemory) {
    TempDir dir;
    const fs::path giant = dir.path() / "giant";
    // The file reports a size of 1 << 30 bytes without taking that much disk space.
    ASSERT_TRUE(test::make_sparse_file(giant, off_t{1} << 30));
    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        // Capping the address space at 64 MiB makes any attempt to allocate by the file's size, or
        // to read it whole, fail inside the child.
        if (!test::limit_address_space(64 << 20)) return "skip: cannot limit the address space";
        return outcome(giant, ReadRule::RegularFileOnly, 1 << 20);
    });
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    // 1048576 is the 1 << 20 cap passed to outcome.
    EXPECT_EQ(*result, std::to_string(EFBIG) + " larger than 1048576 bytes");
}

}  // namespace
}  // namespace qv
