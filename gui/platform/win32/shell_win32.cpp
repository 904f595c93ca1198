/*
 * Starts explorer.exe from the Windows folder, opens https addresses in the browser, and reads
 * APPDATA. The argument builders produce Explorer's command tail. start_explorer puts it behind a
 * quoted full path and calls CreateProcessW without waiting for the process. open_url refuses
 * anything but https before handing the address to ShellExecuteW. appdata_folder tells an unset
 * APPDATA apart from an empty one.
 */
#include "shell_win32.h"

// windows.h first: the other Win32 headers build on it.
#include <windows.h>

#include <shellapi.h>

#include "core/error.h"
#include "core/native_text.h"

namespace qv::win32 {

namespace {

constexpr std::string_view HTTPS_PREFIX = "https://";

std::optional<std::wstring> windows_folder() {
    // The first call returns the size needed, NUL included. A second result that is not below that
    // size means the folder cannot be trusted, and nothing is returned.
    const UINT needed = GetWindowsDirectoryW(nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::wstring folder(needed, L'\0');
    const UINT length = GetWindowsDirectoryW(folder.data(), needed);
    if (length == 0 || length >= needed) return std::nullopt;
    folder.resize(length);
    return folder;
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) return std::wstring(argument);
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');  // before the closing quote
    out.push_back(L'"');
    return out;
}

std::wstring explorer_command_line(const std::wstring& explorer, std::wstring_view raw_arguments) {
    return quote_argument(explorer) + L" " + std::wstring(raw_arguments);
}

std::wstring reveal_arguments(const std::filesystem::path& file) {
    // The path is wrapped in plain quotes rather than passed through quote_argument, and it goes
    // straight after the comma.
    return L"/select,\"" + std::filesystem::path(file).make_preferred().native() + L"\"";
}

std::wstring open_arguments(const std::filesystem::path& path) {
    return quote_argument(std::filesystem::path(path).make_preferred().native());
}

OpResult start_explorer(std::wstring_view raw_arguments) {
    const auto folder = windows_folder();
    if (!folder) return std::unexpected(last_os_error().text());
    const std::wstring explorer = *folder + L"\\explorer.exe";
    // Kept in a mutable string because CreateProcessW may write into its command-line buffer.
    std::wstring command = explorer_command_line(explorer, raw_arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The full explorer.exe path is passed as the application name, so no search path is
    // consulted.
    if (!CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return std::unexpected(last_os_error().text());
    // Never waited for.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

OpResult reveal_in_explorer(const std::filesystem::path& file) { return start_explorer(reveal_arguments(file)); }

OpResult open_in_explorer(const std::filesystem::path& path) { return start_explorer(open_arguments(path)); }

OpResult open_url(std::string_view url) {
    if (!url.starts_with(HTTPS_PREFIX)) return std::unexpected("only https addresses are opened");
    const std::wstring wide = os::from_utf8(url);
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values up to 32 are errors; most are also system error codes.
    if (result <= 32) return std::unexpected(os_error(static_cast<int>(result)).text());
    return {};
}

std::optional<std::filesystem::path> appdata_folder() {
    const DWORD needed = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    // A return of 0 means either an unset or an empty variable. The last error tells the two
    // apart, and an empty value gives an empty path.
    if (needed == 0) {
        // Set but empty reads as 0 too: then the error is not ERROR_ENVVAR_NOT_FOUND.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::filesystem::path();
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", value.data(), needed);
    // A length at or above `needed` means the value changed between the two calls, and nothing is
    // returned.
    if (length >= needed) return std::nullopt;
    value.resize(length);
    return std::filesystem::path(std::move(value));
}

}  // namespace qv::win32
