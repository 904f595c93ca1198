// The atomic replace on Windows: a temporary file created exclusively beside the
// target, written, flushed with FlushFileBuffers, then moved over the target.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "core/native_text.h"
#include "platform/atomic_file.h"

namespace qv {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 100;
constexpr int MOVE_ATTEMPTS = 100;

// In the form the wide calls take however long the folder's path is, as the core opens files.
std::wstring child(const std::filesystem::path& folder, std::string_view name) {
    std::wstring path = folder.empty() ? std::wstring(L".") : folder.native();
    if (path.back() != L'\\' && path.back() != L'/') path.push_back(L'\\');
    return os::win32::api_path(path + os::from_utf8(name));
}

std::uint64_t as_u64(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Removes what a killed save of `name` left in `folder`: plain files of our
// temporary name pattern not written to for STALE_TEMP_AGE. Links and anything
// else are left alone; failures change nothing for the save.
void remove_stale_temps(const std::filesystem::path& folder, std::string_view name) {
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(child(folder, std::string(name) + ".*.tmp").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    FILETIME now_time{};
    GetSystemTimeAsFileTime(&now_time);
    constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;  // FILETIME counts 100 ns
    const std::uint64_t age =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(STALE_TEMP_AGE).count()) *
        TICKS_PER_SECOND;
    do {
        const std::string entry_name = os::to_utf8_lossy(entry.cFileName);
        if (!is_temp_name_of(entry_name, name)) continue;
        if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (as_u64(entry.ftLastWriteTime) + age > as_u64(now_time)) continue;
        DeleteFileW(child(folder, entry_name).c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

IoResult<void> write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_os_error());
        bytes = bytes.subspan(written);
    }
    return {};
}

IoResult<std::optional<FileIdentity>> identity_at(const std::wstring& path) {
    // Attributes only: a file open without sharing is still looked at.
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::nullopt;
        return std::unexpected(last_os_error());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    const IoError error = known ? IoError{} : last_os_error();
    CloseHandle(file);
    if (!known) return std::unexpected(error);
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                        static_cast<std::int64_t>(as_u64(info.ftLastWriteTime))};
}

// What a save says when the file it may replace gave way to another meanwhile.
IoError changed_meanwhile(std::string_view name) {
    return custom_error(already_exists_code(), std::string(name) + " changed during the save and was left as it is");
}

// Moves `from` to `to`: over anything, over nothing, or over the `judged` file
// only, which is looked at again right before each attempt. While another save
// moves its own file over the same target the system refuses the move for a
// moment (ERROR_ACCESS_DENIED), as it does while a reader that does not share
// deletion holds the target (ERROR_SHARING_VIOLATION): such a move is tried
// again, for about two seconds. A folder at the target's name refuses it for good.
IoResult<void> move_into_place(const std::wstring& from, const std::wstring& to, std::string_view name,
                               ReplaceMode mode, const FileIdentity* judged) {
    for (int attempt = 1;; ++attempt) {
        DWORD flags = MOVEFILE_WRITE_THROUGH | (mode == ReplaceMode::Overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
        if (judged != nullptr) {
            auto found = identity_at(to);
            if (!found) return std::unexpected(found.error());
            if (*found && **found != *judged) return std::unexpected(changed_meanwhile(name));
            // With the judged file gone nothing else may be replaced.
            if (!*found) flags &= ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING);
        }
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return {};
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == MOVE_ATTEMPTS)
            return std::unexpected(os_error(static_cast<int>(error)));
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::unexpected(os_error(static_cast<int>(error)));
        Sleep(attempt < MOVE_ATTEMPTS / 2 ? 1 : 40);  // a competing save is done at once; a scanner takes longer
    }
}

IoResult<void> save(const std::filesystem::path& folder, std::string_view name, std::span<const std::uint8_t> bytes,
                    ReplaceMode mode, const FileIdentity* judged) {
    remove_stale_temps(folder, name);

    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = child(folder, temp_name_for(name));
        // CREATE_NEW never opens what is there, a link included; no one else may open it meanwhile.
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return std::unexpected(last_os_error());
    }
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(os_error(ERROR_FILE_EXISTS));

    auto discard = [&temp](IoError error) -> IoResult<void> {
        DeleteFileW(temp.c_str());
        return std::unexpected(std::move(error));
    };
    auto written = write_all(file, bytes);
    if (written && !FlushFileBuffers(file)) written = std::unexpected(last_os_error());
    CloseHandle(file);
    if (!written) return discard(written.error());

    if (auto moved = move_into_place(temp, child(folder, name), name, mode, judged); !moved)
        return discard(moved.error());
    return {};
}

}  // namespace

IoResult<std::optional<FileIdentity>> identity_of(const std::filesystem::path& folder, std::string_view name) {
    return identity_at(child(folder, name));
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
