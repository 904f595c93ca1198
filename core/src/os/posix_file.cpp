#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define QV_HAVE_OPENAT2 1
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"
#include "os/posix.h"

namespace qv::os {

int open_without_links(int dir, const char* relative, int flags) {
#if defined(QV_HAVE_OPENAT2) && defined(SYS_openat2)
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(retry_on_eintr([&] { return ::syscall(SYS_openat2, dir, relative, &how, sizeof how); }));
#else
    (void)dir;
    (void)relative;
    (void)flags;
    errno = ENOSYS;
    return -1;
#endif
}

namespace {

int open_retrying(int dir, const char* name, int flags) {
    return retry_on_eintr([&] { return ::openat(dir, name, flags); });
}

}  // namespace

IoResult<ParentFolder> open_parent(int dir, std::string_view relative, bool follow_links) {
    ParentFolder parent;
    parent.fd = dir;  // never closed here: it belongs to the caller
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos) {
            parent.name = relative.substr(start);
            return parent;
        }
        if (slash > start) {
            const std::string folder(relative.substr(start, slash - start));
            int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
            if (!follow_links) flags |= O_NOFOLLOW;
            const int next = open_retrying(parent.fd, folder.c_str(), flags);
            if (next < 0) {
                if (!follow_links && errno == ELOOP) return std::unexpected(os_error(ENOTDIR));
                return std::unexpected(last_os_error());
            }
            parent.owned.reset(next);
            parent.fd = next;
        }
        start = slash + 1;
    }
}

namespace {

bool is_link_at(int dir, const char* name) {
    struct stat st {};
    return retry_on_eintr([&] { return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW); }) == 0 && S_ISLNK(st.st_mode);
}

// A file just opened with O_NONBLOCK, kept only if it is a regular file and
// then set to blocking reads, which some network file systems would not do.
IoResult<File> keep_if_regular(int opened) {
    Fd fd(opened);
    struct stat st {};
    if (retry_on_eintr([&] { return ::fstat(fd.get(), &st); }) != 0) return std::unexpected(last_os_error());
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_file_error());
    // None of the flags F_SETFL can change was asked for but O_NONBLOCK.
    if (::fcntl(fd.get(), F_SETFL, 0) != 0) return std::unexpected(last_os_error());
    return File(std::move(fd));
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type test
// refuses it right after.
constexpr int REGULAR_OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// `name` in `dir` as a regular file open for blocking reads. Unless `follow`,
// a link at that name is refused.
IoResult<File> open_regular(int dir, const char* name, bool follow) {
    const int fd = open_retrying(dir, name, REGULAR_OPEN_FLAGS | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const IoError error = last_os_error();
        // O_NOFOLLOW says ELOOP for a link, which is no loop.
        if (error.code == ELOOP && !follow && is_link_at(dir, name)) return std::unexpected(not_regular_file_error());
        return std::unexpected(error);
    }
    return keep_if_regular(fd);
}

}  // namespace

IoResult<File> File::open(const std::filesystem::path& path, ReadRule rule) {
    if (rule == ReadRule::Any) {
        Fd fd(open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.is_open()) return std::unexpected(last_os_error());
        return File(std::move(fd));
    }
    // As a game file is opened, except that a link at the path keeps the
    // open's own error (ELOOP), which the readers of fixed names report.
    const int fd = open_retrying(AT_FDCWD, path.c_str(), REGULAR_OPEN_FLAGS | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(last_os_error());
    return keep_if_regular(fd);
}

IoResult<File> File::open_regular(const std::filesystem::path& path, bool follow) {
    return qv::os::open_regular(AT_FDCWD, path.c_str(), follow);
}

namespace {

// `relative` with its leading "/"s dropped, so it never turns absolute; empty
// when it names the folder itself.
std::string_view below_folder(std::string_view relative) {
    const std::size_t first = relative.find_first_not_of('/');
    return first == std::string_view::npos ? std::string_view() : relative.substr(first);
}

int open_folder(const std::filesystem::path& folder) {
    return folder.empty() ? AT_FDCWD : open_retrying(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// `relative` (not empty) below the open folder `dir`, with no link on the way.
IoResult<File> open_below(int dir_fd, std::string_view relative) {
    if (const int fd = open_without_links(dir_fd, std::string(relative).c_str(), REGULAR_OPEN_FLAGS | O_NOFOLLOW);
        fd >= 0)
        return keep_if_regular(fd);
    // The slow way one component at a time: where the call is missing, where
    // the path is too long for one call, and where it found a link, to tell a
    // linked folder from a linked file.
    auto parent = open_parent(dir_fd, relative, false);
    if (!parent) return std::unexpected(std::move(parent.error()));
    return qv::os::open_regular(parent->fd, parent->name.c_str(), false);
}

}  // namespace

Folder::Folder(std::filesystem::path path) : path_(std::move(path)) {
    if (!path_.empty()) dir_.reset(open_folder(path_));
}

Folder::~Folder() = default;

IoResult<File> File::open_in(const std::filesystem::path& folder, const NativeString& native_relative) {
    const std::string_view relative = below_folder(native_relative);
    // The scanned root itself, which the scan reached through a link too.
    if (relative.empty()) return open_regular(folder, true);
    Fd dir(open_folder(folder));
    if (dir.get() == -1) return std::unexpected(last_os_error());
    return open_below(dir.get(), relative);
}

IoResult<File> File::open_in(const Folder& folder, const NativeString& native_relative) {
    // Not held (no folder, or it could not be opened): the path meets the error again.
    if (!folder.dir_.is_open() || below_folder(native_relative).empty()) return open_in(folder.path(), native_relative);
    return open_below(folder.dir_.get(), below_folder(native_relative));
}

File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;
File::~File() = default;

IoResult<std::size_t> File::read(void* buffer, std::size_t size) {
    const ssize_t got = retry_on_eintr([&] { return ::read(fd_.get(), buffer, size); });
    if (got < 0) return std::unexpected(last_os_error());
    return static_cast<std::size_t>(got);
}

IoResult<void> File::seek(std::uint64_t offset) {
    // An offset beyond the signed range wraps to a negative off_t, which the
    // kernel refuses with EINVAL: the OS error of the seek, as for any other.
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        return std::unexpected(last_os_error());
    return {};
}

IoResult<std::uint64_t> File::size() {
    struct stat st {};
    if (retry_on_eintr([&] { return ::fstat(fd_.get(), &st); }) != 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace qv::os
