// The Windows clipboard written directly: the text exactly as given, read back
// with GetClipboardData; a clipboard held by another window is reported.
#include <gtest/gtest.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/native_text.h"
#include "platform/win32/clipboard_win32.h"

namespace qv::win32 {
namespace {

// What the clipboard holds as Unicode text; nothing when it holds none.
std::optional<std::wstring> clipboard_text() {
    // A clipboard that cannot be opened reads as holding no text, the same as an empty one.
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The copy stops at the first zero unit, and the memory is unlocked only after it.
            text = std::wstring(units);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

TEST(SystemClipboard, HoldsTheTextWithItsLineFeedsOnly) {
    SystemClipboard clipboard;
    // The texts are Markdown with bare line feeds, one starting with a character outside ASCII,
    // and an empty one. Even the empty text must read back as present.
    const std::string texts[] = {
        "# Quorvantis Diagnostic Report\n\n- **Status:** Fail\n| Missing | `bin/a.dll` | - |\n",
        "\xE2\x9C\x85 **All files verified clean against baseline.**\n",  // U+2705 first
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(clipboard.set_text(text));
        const auto held = clipboard_text();
        ASSERT_TRUE(held.has_value());
        EXPECT_TRUE(*held == os::from_utf8(text));
        // No "\r" may appear, so set_text must not turn "\n" into "\r\n".
        EXPECT_EQ(held->find(L'\r'), std::wstring::npos);
    }
}

// Another window keeps the clipboard open until told to let go.
class ClipboardHolder {
public:
    // The thread opens the clipboard through its own message-only window. It publishes Holding or
    // Failed, then blocks until release_ is set. It closes the clipboard and destroys the window
    // on that same thread.
    ClipboardHolder()
        : thread_([this] {
              HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
              const bool opened = OpenClipboard(window) != FALSE;
              std::unique_lock lock(mutex_);
              state_ = opened ? State::Holding : State::Failed;
              changed_.notify_all();
              changed_.wait(lock, [this] { return release_; });
              if (opened) CloseClipboard();
              DestroyWindow(window);
          }) {}
    // release_ is set under the lock so the thread's wait cannot miss it. The join then ensures
    // the clipboard is free once the destructor returns.
    ~ClipboardHolder() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool holding() {
        std::unique_lock lock(mutex_);
        // Blocks until the thread has tried to open the clipboard.
        changed_.wait(lock, [this] { return state_ != State::Starting; });
        return state_ == State::Holding;
    }

private:
    enum class State { Starting, Holding, Failed };
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Starting;
    bool release_ = false;
    // Declared last because members start in declaration order, so the mutex, condition and flags
    // exist before the thread body uses them.
    std::thread thread_;
};

TEST(SystemClipboard, ClipboardHeldByAnotherWindowIsReported) {
    SystemClipboard clipboard;
    ASSERT_TRUE(clipboard.set_text("before"));
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.holding());
        const auto result = clipboard.set_text("after");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), CLIPBOARD_HELD);
    }
    // "before" is still there, so the refused set_text changed nothing.
    EXPECT_TRUE(clipboard_text() == L"before");
}

}  // namespace
}  // namespace qv::win32
