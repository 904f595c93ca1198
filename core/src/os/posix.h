#pragma once
// Pieces shared by the POSIX backends only.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace qv::os {

// `call` (a system call that fails with -1) made again while it fails with
// EINTR: a signal during the call is no failure of the file, and network and
// FUSE file systems return it from stat and open too.
template <class Call>
auto retry_on_eintr(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// An open descriptor, closed when it goes out of scope unless released.
// AT_FDCWD and -1 are held like any other and never closed.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    bool is_open() const { return fd_ >= 0; }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// `relative` below the open folder `dir` in one call, opened with `flags`, with
// no link on any component: -1 with errno set when that fails, ENOSYS where
// the kernel (or a sandbox) lacks the call.
int open_without_links(int dir, const char* relative, int flags);

// The folder that holds the last component of `relative` (not empty, no
// leading "/") below the open folder `dir`, reached one component at a time, so
// that no path the kernel sees is longer than one name however deep the file
// lies. Without `follow_links` a link where a folder was is refused with
// ENOTDIR: it is not the folder the walk went through.
struct ParentFolder {
    Fd owned;              // open when a folder below `dir` was opened
    int fd = -1;           // `dir` itself, or owned
    std::string name;      // the last component
};
IoResult<ParentFolder> open_parent(int dir, std::string_view relative, bool follow_links);

}  // namespace qv::os
