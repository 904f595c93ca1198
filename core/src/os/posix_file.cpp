#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/os.h"

namespace qv::os {

IoResult<File> File::open(const std::filesystem::path& path, ReadRule rule) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type
    // test right after refuses it.
    const int flags = rule == ReadRule::RegularFileOnly ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                                                        : O_RDONLY | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_os_error());
    File file(fd);
    if (rule == ReadRule::RegularFileOnly) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::unexpected(last_os_error());
        if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
        if (!S_ISREG(st.st_mode)) return std::unexpected(custom_error(EINVAL, "not a regular file"));
    }
    return file;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() { close(); }

void File::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

IoResult<std::size_t> File::read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        // A signal is not a failure of the file.
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
}

IoResult<void> File::seek(std::uint64_t offset) {
    // An offset beyond the signed range wraps to a negative off_t, which the
    // kernel refuses with EINVAL: the OS error of the seek, as for any other.
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
        return std::unexpected(last_os_error());
    return {};
}

IoResult<std::uint64_t> File::size() {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace qv::os
