// The drop set-up on a plain Win32 window, with drops made the way the shell
// makes them: a DROPFILES block sent as WM_DROPFILES.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/drop_preparer_win32.h"
#include "platform/win32/drop_target.h"

namespace qv::win32 {
namespace {

constexpr wchar_t CLASS_NAME[] = L"QvDropTest";

HWND make_window(const wchar_t* title, bool visible) {
    static const ATOM registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = CLASS_NAME;
        return RegisterClassW(&window_class);
    }();
    (void)registered;
    return CreateWindowExW(0, CLASS_NAME, title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 0, 0, 200, 100,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A drop handle as the shell hands it over: DROPFILES, then the wide paths, each
// ended by a zero, and one more zero.
HDROP make_drop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const auto& path : paths) list += path + L'\0';
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

struct Recorder {
    std::vector<std::filesystem::path> dropped;
    DropHandler handler() {
        return [this](const std::filesystem::path& path) { dropped.push_back(path); };
    }
};

TEST(DropTarget, FindsTheMainWindow) {
    HWND given = make_window(L"other", false);
    HWND titled = make_window(std::wstring(WINDOW_TITLE).c_str(), false);
    ASSERT_NE(given, nullptr);
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(find_main_window(given), given);     // the toolkit's handle first
    EXPECT_EQ(find_main_window(nullptr), titled);  // then the title
    DestroyWindow(titled);
    EXPECT_EQ(find_main_window(nullptr), nullptr);  // an invisible window is not taken
    HWND visible = make_window(L"visible", true);
    EXPECT_EQ(find_main_window(nullptr), visible);  // else a visible window of this process
    DestroyWindow(visible);
    DestroyWindow(given);
}

TEST(DropTarget, FirstDroppedPathReachesTheHandler) {
    HWND window = make_window(L"drop", false);
    ASSERT_NE(window, nullptr);
    Recorder recorder;
    ASSERT_TRUE(install_drop_target(window, recorder.handler()));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    const std::wstring game = L"C:\\Games\\d\u00E9j\u00E0 \U0001F3AE\\game.exe";
    EXPECT_EQ(SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop({game, L"C:\\b", L"C:\\c"})), 0),
              0);
    // A path longer than the buffer arrives cut short.
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop({std::wstring(1500, L'x')})), 0);
    ASSERT_EQ(recorder.dropped.size(), 2u);
    EXPECT_EQ(recorder.dropped[0].native(), game);
    EXPECT_EQ(recorder.dropped[1].native(), std::wstring(DROP_PATH_BUFFER_UNITS - 1, L'x'));

    // Other messages still reach the window's own procedure.
    EXPECT_TRUE(SetWindowTextW(window, L"renamed"));
    wchar_t title[16] = {};
    GetWindowTextW(window, title, 16);
    EXPECT_EQ(std::wstring(title), L"renamed");
    DestroyWindow(window);
}

TEST(DropTarget, PreparerRetriesUntilTheToolkitWindowTakesDrops) {
    ShellDropPreparer preparer;
    Recorder recorder;
    EXPECT_EQ(preparer.prepare(0, recorder.handler()), DropPreparer::Result::Retry);  // no window yet
    HWND window = make_window(L"toolkit", false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(preparer.prepare(reinterpret_cast<std::uintptr_t>(window), recorder.handler()),
              DropPreparer::Result::Done);
    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(make_drop({L"C:\\Games\\x"})), 0);
    ASSERT_EQ(recorder.dropped.size(), 1u);
    EXPECT_EQ(recorder.dropped[0].native(), L"C:\\Games\\x");
    DestroyWindow(window);
}

}  // namespace
}  // namespace qv::win32
