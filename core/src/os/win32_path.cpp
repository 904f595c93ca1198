/*
 * Converts between UTF-8 and the UTF-16 native strings, joins and orders relative paths, and
 * switches between plain and verbatim ("\\?\") path forms. api_path prepares every path before it
 * goes to CreateFileW. canonical goes the other way: it reads the final name from a handle, then
 * strips the verbatim prefix where doing so is harmless. status and canonical open a handle with
 * backup semantics so that folders can be opened too.
 */
#include <algorithm>
#include <array>
#include <cwctype>
#include <string_view>

#include "core/text.h"
#include "os/os.h"
#include "os/win32.h"

namespace qv::os {

namespace {

// Stands in for each invalid UTF-8 sequence and for each lone surrogate.
constexpr char32_t REPLACEMENT = 0xFFFD;
// Longest path the plain wide calls take for a folder (MAX_PATH less room for an 8.3 name).
constexpr std::size_t SHORT_PATH_LIMIT = 248;
constexpr std::wstring_view VERBATIM = L"\\\\?\\";
constexpr std::wstring_view VERBATIM_UNC = L"\\\\?\\UNC\\";

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Callers pass at most U+10FFFF, so four bytes is the most ever needed. Example: U+00E9 gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A name the plain (non-verbatim) form would change or refuse: a device name
// with any extension, a trailing dot or space, a character Win32 paths reject.
bool component_survives_plain_form(std::wstring_view name) {
    // An empty name, such as the one after a trailing backslash, changes nothing in the plain
    // form.
    if (name.empty()) return true;
    if (name.back() == L'.' || name.back() == L' ') return false;
    for (const wchar_t c : name)
        if (c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) return false;
    // Only the part before the first dot is checked, with trailing spaces trimmed and letters
    // uppercased. So both "nul .txt" and "Com7.log" match device names.
    std::wstring stem(name.substr(0, name.find(L'.')));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    static constexpr std::array<std::wstring_view, 4> devices = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (std::find(devices.begin(), devices.end(), stem) != devices.end()) return false;
    if (stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'0' &&
        stem[3] <= L'9')
        return false;
    return true;
}

}  // namespace

// Each UTF-8 byte yields at most one UTF-16 unit, so reserving text.size() is enough. Code points
// above the BMP are split into a surrogate pair. Example: U+1F600 gives 0xF600, then 0xD800+0x3D =
// 0xD83D and 0xDC00+0x200 = 0xDE00.
NativeString from_utf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto step = utf8_step(text, i);
        i += step.length;
        const char32_t c = step.valid ? step.code_point : REPLACEMENT;
        if (c >= 0x10000) {
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::string to_utf8_lossy(const NativeString& native) {
    std::string out;
    out.reserve(native.size());
    for (std::size_t i = 0; i < native.size(); ++i) {
        // The cast through char16_t keeps each unit in 0..0xFFFF before it is compared.
        const char32_t unit = static_cast<char16_t>(native[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < native.size()) {
            const char32_t low = static_cast<char16_t>(native[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate with no low one after it, or a low surrogate on its own, becomes
        // U+FFFD.
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? REPLACEMENT : unit);
    }
    return out;
}

// An empty relative part returns the folder unchanged. Only the appended part has its slashes
// turned into backslashes. Example: "C:\data" plus "a/b.txt" gives "C:\data\a\b.txt".
std::filesystem::path join(const std::filesystem::path& folder, const NativeString& relative) {
    std::wstring joined = folder.native();
    if (relative.empty()) return joined;
    if (!joined.empty() && !is_separator(joined.back())) joined.push_back(L'\\');
    const std::size_t start = joined.size();
    joined.append(relative);
    std::replace(joined.begin() + static_cast<std::ptrdiff_t>(start), joined.end(), L'/', L'\\');
    return joined;
}

bool path_less(const NativeString& x, const NativeString& y) {
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        // Separators get key 0 and every other unit gets its value plus 1, so a separator sorts
        // before any character. That is why "a\b" comes before "a-b", which keeps a folder's
        // entries together ahead of names that merely extend it.
        auto key = [](wchar_t c) { return is_separator(c) ? 0L : static_cast<long>(static_cast<char16_t>(c)) + 1; };
        if (key(x[i]) == key(y[i])) continue;  // "\" and "/" are the same separator
        return key(x[i]) < key(y[i]);
    }
    return x.size() < y.size();
}

namespace win32 {

std::wstring drop_verbatim_prefix(const std::wstring& path) {
    std::wstring plain;
    std::size_t rest;
    if (path.starts_with(VERBATIM_UNC)) {
        plain = L"\\\\";
        rest = VERBATIM_UNC.size();
    } else if (path.starts_with(VERBATIM) && path.size() >= VERBATIM.size() + 3 && path[VERBATIM.size() + 1] == L':' &&
               path[VERBATIM.size() + 2] == L'\\' && std::iswalpha(path[VERBATIM.size()])) {
        rest = VERBATIM.size();
    } else {
        return path;
    }
    plain += path.substr(rest);
    // The plain form has to fit in MAX_PATH, or the long path still needs the prefix.
    if (plain.size() >= MAX_PATH) return path;
    // The component scan starts right after the prefix for UNC, where it covers the server and
    // share names too, or after "C:\" for a drive.
    std::size_t start = rest + (plain.starts_with(L"\\\\") ? 0 : 3);
    while (start < path.size()) {
        // When there is no further backslash, find returns npos and min clamps it to the string's
        // end.
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        const std::wstring_view name(path.data() + start, end - start);
        if (name == L"." || name == L".." || !component_survives_plain_form(name)) return path;
        start = end + 1;
    }
    return plain;
}

std::wstring api_path(const std::filesystem::path& path) {
    const std::wstring& native = path.native();
    // Short paths and paths already in verbatim or device ("\\.\") form go to the system as they
    // are.
    if (native.size() < SHORT_PATH_LIMIT || native.starts_with(VERBATIM) || native.starts_with(L"\\\\.\\"))
        return native;
    // With a zero-size buffer, the call returns the size needed including the terminator. A
    // success returns the length without it, so written >= needed means the result changed between
    // the two calls.
    const DWORD needed = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return native;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(native.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return native;
    full.resize(written);
    // "\\server\share\x" becomes "\\?\UNC\server\share\x".
    if (full.starts_with(L"\\\\")) return std::wstring(VERBATIM_UNC) + full.substr(2);
    return std::wstring(VERBATIM) + full;
}

}  // namespace win32

namespace {

// Opens `path` for its metadata only, links followed; folders too.
win32::Handle open_for_metadata(const std::filesystem::path& path) {
    // Backup semantics let a folder be opened. Reading attributes with every share mode set keeps
    // the handle out of other users' way. Links are followed.
    return win32::Handle(CreateFileW(win32::api_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

IoResult<FileStatus> status(const std::filesystem::path& path) {
    const win32::Handle handle = open_for_metadata(path);
    if (!handle.ok()) return std::unexpected(last_os_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return std::unexpected(last_os_error());
    // A folder reports size 0. A non-disk type, such as a pipe or character device, is Other.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileStatus{FileKind::Directory, 0};
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return FileStatus{GetFileType(handle.get()) == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other, size};
}

// The joined path is opened afresh, so links are followed here as well and no folder handle is
// held.
IoResult<FileStatus> status(const Folder& folder, const NativeString& relative) {
    return os::status(join(folder.path(), relative));
}

IoResult<std::filesystem::path> canonical(const std::filesystem::path& path) {
    const win32::Handle handle = open_for_metadata(path);
    if (!handle.ok()) return std::unexpected(last_os_error());
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // The call returns the length without the terminator when the buffer is large enough. When
        // it is too small, it returns the size needed, so one more pass fits.
        if (length == 0) return std::unexpected(last_os_error());
        if (length < buffer.size()) {
            buffer.resize(length);
            // The final name comes back in verbatim form. It is shortened only where
            // drop_verbatim_prefix finds the plain form names the same file.
            return std::filesystem::path(win32::drop_verbatim_prefix(buffer));
        }
        buffer.resize(length);  // the size needed, its terminator included
    }
}

bool entry_exists(const std::filesystem::path& path) {
    // The attributes of a link itself: the name is not followed.
    return GetFileAttributesW(win32::api_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

IoResult<void> remove_file(const std::filesystem::path& path) {
    if (!DeleteFileW(win32::api_path(path).c_str())) return std::unexpected(last_os_error());
    return {};
}

}  // namespace qv::os
