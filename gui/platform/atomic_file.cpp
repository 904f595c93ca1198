#include "platform/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv {
namespace {

IoResult<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    // Makes the rename itself durable; a failure here loses nothing already written.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

IoResult<void> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                            std::string_view bytes) {
    // A temporary file left behind by an interrupted save would block the exclusive create.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    auto written = write_all(fd, bytes);
    if (written && ::fsync(fd) != 0) {
        written = std::unexpected(last_os_error());
    }
    if (::close(fd) != 0 && written) {
        written = std::unexpected(last_os_error());
    }
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const IoError error = last_os_error();
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    sync_folder(target.parent_path());
    return {};
}

}  // namespace qv
