/*
 * Path helpers for POSIX, where a native string is the UTF-8 bytes as they are. They cover joining
 * paths as text, an order of paths, and stat, realpath, lstat and unlink calls that return their
 * errors as IoResult. A path below a held Folder is looked up through the folder's descriptor, one
 * component at a time when the whole path is too long for one call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "os/os.h"
#include "os/posix.h"

namespace qv::os {

NativeString from_utf8(std::string_view text) { return NativeString(text); }

std::string to_utf8_lossy(const NativeString& native) { return native; }

// An empty `relative` gives the folder unchanged; a "/" is added only when the folder is not empty
// and does not end in one, so "" and "a" give "a".
std::filesystem::path join(const std::filesystem::path& folder, const NativeString& relative) {
    std::string joined = folder.native();
    if (relative.empty()) return joined;
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined.append(relative);
    return joined;
}

// Bytes compare unsigned, with "/" below every other byte, so "a/b" comes before "a-b" and a
// folder's content follows its name at once; on a common prefix the shorter path is first.
bool path_less(const NativeString& x, const NativeString& y) {
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        auto key = [](char c) { return c == '/' ? 0 : static_cast<int>(static_cast<unsigned char>(c)) + 1; };
        return key(x[i]) < key(y[i]);
    }
    return x.size() < y.size();
}

namespace {

FileStatus status_of(const struct stat& st) {
    const FileKind kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                          : S_ISDIR(st.st_mode) ? FileKind::Directory
                                                : FileKind::Other;
    return FileStatus{kind, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace

IoResult<FileStatus> status(const std::filesystem::path& path) {
    struct stat st {};
    if (retry_on_eintr([&] { return ::stat(path.c_str(), &st); }) != 0) return std::unexpected(last_os_error());
    return status_of(st);
}

// A leading "/" is skipped, not treated as absolute; a path of only "/"s, or a folder that is not
// held, goes through the joined path.
IoResult<FileStatus> status(const Folder& folder, const NativeString& relative) {
    // Joined as text, so a leading "/" never makes it absolute; the folder
    // itself goes by its path.
    const std::size_t first = relative.find_first_not_of('/');
    if (!folder.dir_.is_open() || first == NativeString::npos) return os::status(join(folder.path(), relative));
    const int dir = folder.dir_.get();
    struct stat st {};
    // Flag 0 follows links, as stat on the joined path would.
    if (retry_on_eintr([&] { return ::fstatat(dir, relative.c_str() + first, &st, 0); }) == 0) return status_of(st);
    // Only a path too long for one call goes the slow way; every other error is the answer.
    if (errno != ENAMETOOLONG) return std::unexpected(last_os_error());
    // Deeper than one call may name: one folder at a time, as hashing goes.
    auto parent = open_parent(dir, std::string_view(relative).substr(first), true);
    if (!parent) return std::unexpected(std::move(parent.error()));
    if (retry_on_eintr([&] { return ::fstatat(parent->fd, parent->name.c_str(), &st, 0); }) != 0)
        return std::unexpected(last_os_error());
    return status_of(st);
}

// With a null buffer, realpath allocates the result, which the unique_ptr frees with std::free.
IoResult<std::filesystem::path> canonical(const std::filesystem::path& path) {
    // realpath itself: its error is the system's for every path, the empty one included.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(last_os_error());
    return std::filesystem::path(resolved.get());
}

// lstat, so a link counts as an entry even when its target is gone.
bool entry_exists(const std::filesystem::path& path) {
    struct stat st {};
    return retry_on_eintr([&] { return ::lstat(path.c_str(), &st); }) == 0;
}

IoResult<void> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

}  // namespace qv::os
