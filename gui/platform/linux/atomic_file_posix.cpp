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

using os::retry_on_eintr;

constinit SaveSystemCalls active_calls{::renameat2, ::linkat, ::fsync};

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

FileIdentity identity(const struct stat& st) {
    constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * NS_PER_SECOND + st.st_mtim.tv_nsec};
}

IoResult<std::optional<FileIdentity>> identity_at(int dir, const char* name) {
    struct stat st{};
    if (retry_on_eintr([&] { return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::unexpected(last_os_error());
    }
    return identity(st);
}

// What a save says when the file it may replace gave way to another meanwhile.
IoError changed_meanwhile(std::string_view name) {
    return custom_error(already_exists_code(), std::string(name) + " changed during the save and was left as it is");
}

// Answers of a file system that has no RENAME_NOREPLACE, or no hard links.
bool no_such_rename(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
bool no_hard_links(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

// Claims `to` with an exclusive create, which every file system honours, and
// renames `from` over that claim while it is still ours. Between the check and
// the rename another program could still put a file there: this is as close
// to a refusal as such a file system allows.
IoResult<void> rename_over_claim(int dir, const char* from, const char* to) {
    os::Fd claim(retry_on_eintr(
        [&] { return ::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); }));
    if (!claim.is_open()) return std::unexpected(last_os_error());
    struct stat st{};
    const bool known = retry_on_eintr([&] { return ::fstat(claim.get(), &st); }) == 0;
    const IoError stat_error = known ? IoError{} : last_os_error();
    // Closed before the rename: some FUSE file systems keep a replaced file
    // that is still open under a hidden name.
    claim.reset();
    if (!known) {
        ::unlinkat(dir, to, 0);
        return std::unexpected(stat_error);
    }
    // Its times are left out: they may be rounded differently once read back.
    auto is_ours = [&, ours = identity(st)](const FileIdentity& found) {
        return found.device == ours.device && found.file == ours.file && found.size == 0;
    };
    auto found = identity_at(dir, to);
    if (!found) return std::unexpected(found.error());
    if (!*found || !is_ours(**found)) return std::unexpected(changed_meanwhile(to));
    if (::renameat(dir, from, dir, to) != 0) {
        const IoError error = last_os_error();
        if (auto left = identity_at(dir, to); left && *left && is_ours(**left)) ::unlinkat(dir, to, 0);
        return std::unexpected(error);
    }
    return {};
}

// Renames without replacing anything already at `to` (already_exists_code() then).
IoResult<void> rename_no_replace(int dir, const char* from, const char* to) {
    if (active_calls.renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return {};
    if (!no_such_rename(errno)) return std::unexpected(last_os_error());
    // A hard link fails the same way when `to` exists.
    if (active_calls.linkat(dir, from, dir, to, 0) == 0) {
        ::unlinkat(dir, from, 0);
        return {};
    }
    if (!no_hard_links(errno)) return std::unexpected(last_os_error());
    // Neither (exFAT, FAT and some network disks).
    return rename_over_claim(dir, from, to);
}

// Moves the written file `from` to `to`: over anything, over nothing, or over
// the `judged` file only.
IoResult<void> move_into_place(int dir, const char* from, const char* to, ReplaceMode mode,
                               const FileIdentity* judged) {
    if (judged != nullptr) {
        auto found = identity_at(dir, to);
        if (!found) return std::unexpected(found.error());
        if (!*found) return rename_no_replace(dir, from, to);
        if (**found != *judged) return std::unexpected(changed_meanwhile(to));
    } else if (mode == ReplaceMode::KeepExisting) {
        return rename_no_replace(dir, from, to);
    }
    if (::renameat(dir, from, dir, to) != 0) return std::unexpected(last_os_error());
    return {};
}

// Removes what a killed save of `name` left in `dir`: regular files of our
// temporary name pattern not written to for STALE_TEMP_AGE. Links and anything
// else are left alone; failures change nothing for the save.
void remove_stale_temps(int dir, std::string_view name) {
    const int listing = retry_on_eintr([&] { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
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
        if (retry_on_eintr([&] { return ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW); }) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_mtime > cutoff) continue;
        ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(stream);
}

IoResult<void> save(const std::filesystem::path& folder, std::string_view name, std::span<const std::uint8_t> bytes,
                    ReplaceMode mode, const FileIdentity* judged) {
    const char* folder_path = folder.empty() ? "." : folder.c_str();
    os::Fd dir(retry_on_eintr([&] { return ::open(folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!dir.is_open()) return std::unexpected(last_os_error());
    remove_stale_temps(dir.get(), name);

    std::string temp;
    os::Fd fd;
    for (int attempt = 0; attempt < 100 && !fd.is_open(); ++attempt) {
        temp = temp_name_for(name);
        fd = os::Fd(retry_on_eintr([&] {
            return ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        }));
        if (!fd.is_open() && errno != EEXIST) return std::unexpected(last_os_error());
    }
    if (!fd.is_open()) return std::unexpected(os_error(EEXIST));

    auto discard = [&](IoError error) -> IoResult<void> {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all(fd.get(), bytes); !written) return discard(written.error());
    if (retry_on_eintr([&] { return active_calls.fsync(fd.get()); }) != 0) return discard(last_os_error());
    // Closed here to see its error: a write may only fail at the close. Not
    // retried: the descriptor is gone whatever close says.
    if (::close(fd.release()) != 0) return discard(last_os_error());

    const std::string target(name);
    if (auto moved = move_into_place(dir.get(), temp.c_str(), target.c_str(), mode, judged); !moved)
        return discard(moved.error());

    // The new content is in place from here on; making the rename itself
    // durable is best effort and does not turn the write into a failure.
    ::fsync(dir.get());
    return {};
}

}  // namespace

SaveSystemCalls system_save_calls() { return {::renameat2, ::linkat, ::fsync}; }

SaveSystemCalls use_save_calls(const SaveSystemCalls& calls) { return std::exchange(active_calls, calls); }

IoResult<std::optional<FileIdentity>> identity_of(const std::filesystem::path& folder, std::string_view name) {
    return identity_at(AT_FDCWD, (folder / std::string(name)).c_str());
}

IoResult<void> replace_file(const std::filesystem::path& folder, std::string_view name,
                            std::span<const std::uint8_t> bytes, ReplaceMode mode) {
    return save(folder, name, bytes, mode, nullptr);
}

IoResult<void> replace_file(const std::filesystem::path& folder, std::string_view name,
                            std::span<const std::uint8_t> bytes, const FileIdentity& judged) {
    return save(folder, name, bytes, ReplaceMode::Overwrite, &judged);
}

}  // namespace qv
