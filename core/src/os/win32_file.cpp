#include <algorithm>
#include <utility>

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

}  // namespace

IoResult<File> File::open(const std::filesystem::path& path, ReadRule rule) {
    const std::wstring api_path = win32::api_path(path);
    if (rule == ReadRule::Any) {
        const HANDLE handle = create(api_path, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
        return File(from_handle(handle));
    }
    // The entry at the path itself, never what a link there names; a folder
    // opens too, so that it can be told apart.
    HANDLE handle = create(api_path, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
    File file(from_handle(handle));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return std::unexpected(last_os_error());
    if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(os_error(is_directory_code()));
    if (GetFileType(handle) != FILE_TYPE_DISK || ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                                                  win32::is_name_surrogate(tag.ReparseTag)))
        return std::unexpected(custom_error(invalid_argument_code(), "not a regular file"));
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Some other reparse point (a cloud or deduplicated file): its content,
        // not its reparse data.
        handle = create(api_path, FILE_ATTRIBUTE_NORMAL);
        if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
        file = File(from_handle(handle));
    }
    return file;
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
