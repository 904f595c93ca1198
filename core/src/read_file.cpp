#include "core/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {
namespace {

template <class Bytes>
IoResult<Bytes> read_into(const std::filesystem::path& path, ReadRule rule, std::uint64_t max_bytes) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type
    // test right after refuses it.
    const int flags = rule == ReadRule::RegularFileOnly ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                                                        : O_RDONLY | O_CLOEXEC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_os_error());

    auto fail = [fd](IoError error) -> IoResult<Bytes> {
        ::close(fd);
        return std::unexpected(std::move(error));
    };
    const auto too_large = [max_bytes] {
        return custom_error(EFBIG, "larger than " + std::to_string(max_bytes) + " bytes");
    };
    Bytes content;
    if (rule == ReadRule::RegularFileOnly) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(last_os_error());
        if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
        if (!S_ISREG(st.st_mode)) return fail(custom_error(EINVAL, "not a regular file"));
        if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(too_large());
        content.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        if (n == 0) break;
        if (static_cast<std::uint64_t>(n) > max_bytes - content.size()) return fail(too_large());
        content.insert(content.end(), buffer, buffer + n);
    }
    ::close(fd);
    return content;
}

}  // namespace

IoResult<std::string> read_file(const std::filesystem::path& path, ReadRule rule, std::uint64_t max_bytes) {
    return read_into<std::string>(path, rule, max_bytes);
}

IoResult<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, ReadRule rule,
                                                    std::uint64_t max_bytes) {
    return read_into<std::vector<std::uint8_t>>(path, rule, max_bytes);
}

}  // namespace qv
