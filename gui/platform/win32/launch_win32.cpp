// The command line and the environment, read wide.
#include "platform/win32/launch_win32.h"

// windows.h first: the other Win32 headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string_view>

#include "core/native_text.h"
#include "platform/launch.h"

namespace qv {
namespace win32 {
namespace {

// Uses two calls: the first returns the byte count, and the second converts. Empty input returns
// early, because a zero length makes the call fail. The result is in the same narrow form as argv,
// so the two can be compared.
std::string to_ansi(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

std::wstring from_ansi(std::string_view ansi) {
    if (ansi.empty()) return {};
    const int size = static_cast<int>(ansi.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), units);
    return wide;
}

// A high surrogate (D800–DBFF) must be followed by a low one (DC00–DFFF). A lone low surrogate, or
// a high one at the end, fails. For example, D800 followed by 'A' is not valid.
bool is_valid_utf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<char16_t>(text[i]);
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        if (unit > 0xDBFF || i + 1 == text.size()) return false;
        const auto low = static_cast<char16_t>(text[++i]);
        if (low < 0xDC00 || low > 0xDFFF) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> arguments_left(const std::vector<std::wstring>& wide, int argc, char** argv) {
    const auto count = static_cast<std::size_t>(argc);
    std::vector<std::string> arguments;
    std::size_t next = 0;
    for (const std::wstring& argument : wide) {
        if (next == count) break;
        // When both lists have the same length, nothing was taken out, and each wide argument is
        // used in order. Otherwise a wide argument is used only if it matches the next argv entry.
        // For example, wide {q, -style, x, f} with argv {q, f} gives {q, f}.
        if (wide.size() != count && to_ansi(argument) != argv[next]) continue;
        arguments.push_back(os::to_utf8_lossy(argument));
        ++next;
    }
    if (next == count) return arguments;
    // Falls back to argv when not every entry of it was matched.
    arguments.clear();
    for (std::size_t i = 0; i < count; ++i) arguments.push_back(os::to_utf8_lossy(from_ansi(argv[i])));
    return arguments;
}

}  // namespace win32

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    int count = 0;
    // When the split fails, `wide` stays empty. Any non-zero argc then leaves argv unmatched, and
    // arguments_left falls back to argv.
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> wide;
    if (split != nullptr) {
        wide.assign(split, split + count);
        LocalFree(split);
    }
    return win32::arguments_left(wide, argc, argv);
}

void unset_if_not_unicode(const char* name) {
    // Through the C runtime, whose copy of the environment is what Qt reads.
    const std::wstring wide_name = os::from_utf8(name);
    const wchar_t* value = _wgetenv(wide_name.c_str());
    // Setting "NAME=" removes the variable from the C runtime's environment.
    if (value != nullptr && !win32::is_valid_utf16(value)) _wputenv((wide_name + L"=").c_str());
}

}  // namespace qv
