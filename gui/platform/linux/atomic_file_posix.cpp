#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "os/posix.h"

namespace qv {
namespace {

IoResult<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Renames without replacing anything already at `to`.
int rename_no_replace(int dir, const char* from, const char* to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: a hard link fails the same way when `to` exists.
    if (::linkat(dir, from, dir, to, 0) != 0) return -1;
    ::unlinkat(dir, from, 0);
    return 0;
}

// Removes what a killed save of `name` left in `dir`: regular files of our
// temporary name pattern not written to for STALE_TEMP_AGE. Links and anything
// else are left alone; failures change nothing for the save.
void remove_stale_temps(int dir, std::string_view name) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* stream = ::fdopendir(listing);
    if (stream == nullptr) {
        ::close(listing);
        return;
    }
    const std::time_t cutoff =
        std::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(STALE_TEMP_AGE).count();
    while (const dirent* entry = ::readdir(stream)) {
        if (!is_temp_name_of(entry->d_name, name)) continue;
        struct stat st{};
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_mtime > cutoff) continue;
        ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(stream);
}

}  // namespace

IoResult<void> replace_file(const std::filesystem::path& folder, std::string_view name,
                            std::span<const std::uint8_t> bytes, ReplaceMode mode) {
    os::Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.is_open()) return std::unexpected(last_os_error());
    remove_stale_temps(dir.get(), name);

    std::string temp;
    os::Fd fd;
    for (int attempt = 0; attempt < 100 && !fd.is_open(); ++attempt) {
        temp = temp_name_for(name);
        fd = os::Fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.is_open() && errno != EEXIST) return std::unexpected(last_os_error());
    }
    if (!fd.is_open()) return std::unexpected(os_error(EEXIST));

    auto discard = [&](IoError error) -> IoResult<void> {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all(fd.get(), bytes); !written) return discard(written.error());
    if (::fsync(fd.get()) != 0) return discard(last_os_error());
    // Closed here to see its error: a write may only fail at the close.
    if (::close(fd.release()) != 0) return discard(last_os_error());

    const std::string target(name);
    int renamed = mode == ReplaceMode::Overwrite ? ::renameat(dir.get(), temp.c_str(), dir.get(), target.c_str())
                                                 : rename_no_replace(dir.get(), temp.c_str(), target.c_str());
    if (renamed != 0) return discard(last_os_error());

    // The new content is in place from here on; making the rename itself
    // durable is best effort and does not turn the write into a failure.
    ::fsync(dir.get());
    return {};
}

}  // namespace qv
