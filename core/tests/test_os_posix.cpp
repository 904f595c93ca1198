// What only POSIX has: errno values sorted into the kinds the controller
// reads, and the codes the regular-file read rule really gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "core/read_file.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(PosixErrors, KindOfEachCode) {
    struct Row {
        int code;
        ErrorKind kind;
    };
    const Row rows[] = {
        {ENOENT, ErrorKind::NotFound},
        {ENOTDIR, ErrorKind::NotFound},
        {EACCES, ErrorKind::PermissionDenied},
        {EPERM, ErrorKind::PermissionDenied},
        {EROFS, ErrorKind::ReadOnly},
        {ELOOP, ErrorKind::NotRegularFile},
        {EINVAL, ErrorKind::Other},  // a call refused, never "not a regular file"
        {EFBIG, ErrorKind::TooLarge},
        {EINTR, ErrorKind::Other},  // a signal, never the run's cancel
        {EISDIR, ErrorKind::Other},
        {EEXIST, ErrorKind::Other},
        {EBUSY, ErrorKind::Other},
        {ENOSPC, ErrorKind::Other},
        {EIO, ErrorKind::Other},
        {0, ErrorKind::Other},
    };
    for (const Row& row : rows) EXPECT_EQ(os_error(row.code).kind(), row.kind) << row.code;
}

// A link or a FIFO where a regular file must be: the kind a settings reader reports.
TEST(PosixErrors, ReadRuleRefusalsAreNotRegularFiles) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    fs::create_symlink(dir.write("real", "x"), dir.path() / "link");
    for (const char* name : {"fifo", "link"}) {
        const auto content = read_file(dir.path() / name, ReadRule::RegularFileOnly);
        ASSERT_FALSE(content) << name;
        EXPECT_EQ(content.error().kind(), ErrorKind::NotRegularFile) << name << ": " << content.error().text();
    }
}

}  // namespace
}  // namespace qv
