#include <algorithm>
#include <utility>
#include <vector>

#include "os/os.h"
#include "os/win32.h"

namespace qv::os {

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t from_handle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

HANDLE create(const std::wstring& path, DWORD flags) {
    return CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
}

// The entry at `path` as a regular file: a link there is followed only when
// `follow`; a folder opens too, so that it can be told apart.
IoResult<File> open_checked(const std::wstring& api_path, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = create(api_path, flags);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
    File file(from_handle(handle));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return std::unexpected(last_os_error());
    if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(os_error(is_directory_code()));
    const bool reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (GetFileType(handle) != FILE_TYPE_DISK || (reparse && win32::is_name_surrogate(tag.ReparseTag)))
        return std::unexpected(not_regular_file_error());
    if (reparse && !follow) {
        // Some other reparse point (a cloud or deduplicated file): its content,
        // not its reparse data.
        handle = create(api_path, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
        file = File(from_handle(handle));
    }
    return file;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

IoResult<File> File::open(const std::filesystem::path& path, ReadRule rule) {
    if (rule == ReadRule::RegularFileOnly) return open_regular(path, false);
    const HANDLE handle = create(win32::api_path(path), FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
    return File(from_handle(handle));
}

IoResult<File> File::open_regular(const std::filesystem::path& path, bool follow) {
    return open_checked(win32::api_path(path), follow);
}

// Each open walks from the folder's path, holding the folders on the way.
Folder::Folder(std::filesystem::path path) : path_(std::move(path)) {}

Folder::~Folder() = default;

IoResult<File> File::open_in(const Folder& folder, const NativeString& relative) {
    return open_in(folder.path(), relative);
}

IoResult<File> File::open_in(const std::filesystem::path& folder, const NativeString& relative) {
    std::vector<std::wstring> components;
    for (std::size_t start = 0; start < relative.size();) {
        std::size_t end = start;
        while (end < relative.size() && !is_separator(relative[end])) ++end;
        if (end > start) components.emplace_back(relative.substr(start, end - start));
        start = end + 1;
    }
    // The scanned root itself, which the scan reached through a link too.
    if (components.empty()) return open_regular(folder, true);

    // Each folder on the way is held open, without sharing deletion, while the
    // walk goes deeper: none can be renamed or swapped for a link meanwhile.
    std::vector<win32::Handle> held;
    std::filesystem::path current = folder;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        current = join(current, components[i]);
        win32::Handle dir(CreateFileW(win32::api_path(current).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!dir.ok()) return std::unexpected(last_os_error());
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(dir.get(), FileAttributeTagInfo, &tag, sizeof tag))
            return std::unexpected(last_os_error());
        // A link where a folder was, or a file: not the folder the scan walked.
        const bool link =
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && win32::is_name_surrogate(tag.ReparseTag);
        if (link || !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::unexpected(os_error(ERROR_PATH_NOT_FOUND));
        held.push_back(std::move(dir));
    }
    return open_checked(win32::api_path(join(current, components.back())), false);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, from_handle(INVALID_HANDLE_VALUE))) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, from_handle(INVALID_HANDLE_VALUE));
    }
    return *this;
}

File::~File() { close(); }

void File::close() {
    if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
    handle_ = from_handle(INVALID_HANDLE_VALUE);
}

IoResult<std::size_t> File::read(void* buffer, std::size_t size) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (!ReadFile(as_handle(handle_), buffer, want, &got, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::unexpected(last_os_error());
    }
    return static_cast<std::size_t>(got);
}

IoResult<void> File::seek(std::uint64_t offset) {
    // An offset beyond the signed range turns negative, which the system
    // refuses: the OS error of the seek, as for any other.
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(as_handle(handle_), distance, nullptr, FILE_BEGIN)) return std::unexpected(last_os_error());
    return {};
}

IoResult<std::uint64_t> File::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(as_handle(handle_), &size)) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace qv::os
