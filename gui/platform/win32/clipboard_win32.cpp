#include "clipboard_win32.h"

#include <windows.h>

#include <cstring>

#include "core/native_text.h"

namespace qv::win32 {

namespace {

// A message-only window to own the clipboard: with no owner, EmptyClipboard
// leaves the clipboard ownerless and SetClipboardData may then fail.
class OwnerWindow {
public:
    OwnerWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                  nullptr)) {}
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    ~OwnerWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    HWND get() const { return window_; }

private:
    HWND window_;
};

// Another program may hold the clipboard for a moment (a clipboard manager reading it).
bool open_clipboard(HWND owner) {
    constexpr int ATTEMPTS = 10;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        if (OpenClipboard(owner)) return true;
        if (attempt + 1 < ATTEMPTS) Sleep(20);
    }
    return false;
}

// Moveable global memory with the text and its terminating zero; the clipboard
// takes it over once placed.
HGLOBAL unicode_copy(const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return nullptr;
    void* data = GlobalLock(memory);
    if (data == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(data, text.c_str(), bytes);
    GlobalUnlock(memory);
    return memory;
}

}  // namespace

OpResult SystemClipboard::set_text(const std::string& text) {
    const OwnerWindow owner;
    if (!open_clipboard(owner.get())) return std::unexpected(std::string(CLIPBOARD_HELD));
    bool placed = false;
    if (EmptyClipboard()) {
        if (HGLOBAL memory = unicode_copy(os::from_utf8(text))) {
            placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
            if (!placed) GlobalFree(memory);
        }
    }
    CloseClipboard();
    if (!placed) return std::unexpected(std::string(CLIPBOARD_NOT_PLACED));
    return {};
}

}  // namespace qv::win32
