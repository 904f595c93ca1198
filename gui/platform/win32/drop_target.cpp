/*
 * Attaches the classic shell file drop to the application's main native window. find_main_window
 * picks the window. install_drop_target revokes the OLE drop targets so that WM_DROPFILES arrives,
 * opens the message filters and subclasses the window. The subclass procedure passes the first
 * dropped path to the stored handler. The heap-held DropCallback is created by install_drop_target
 * and freed by the subclass procedure on WM_DESTROY.
 */
#include "drop_target.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <array>
#include <memory>
#include <string>

namespace qv::win32 {

namespace {

constexpr UINT WM_COPYGLOBALDATA = 0x0049;
// Let through from less privileged processes (an unelevated Explorer dropping
// on an elevated window), in this order.
constexpr std::array<UINT, 3> DROP_MESSAGES = {WM_DROPFILES, WM_COPYGLOBALDATA, WM_COPYDATA};

struct DropCallback {
    DropHandler handler;
};

struct OwnWindowSearch {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK find_own_window_proc(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<OwnWindowSearch*>(state);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window)) {
        search->found = window;
        // Returning FALSE stops EnumWindows at the first visible window of this process.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK revoke_child_drop_target(HWND child, LPARAM) {
    RevokeDragDrop(child);
    return TRUE;
}

LRESULT CALLBACK drop_subclass_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                    DWORD_PTR data) {
    auto* callback = reinterpret_cast<DropCallback*>(data);
    switch (message) {
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wparam);
            // An index of 0xFFFFFFFF asks for the count of dropped files; only the first file is
            // used.
            if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) >= 1) {
                std::wstring buffer(DROP_PATH_BUFFER_UNITS, L'\0');
                const UINT length = DragQueryFileW(drop, 0, buffer.data(), static_cast<UINT>(buffer.size()));
                if (length != 0) {
                    // Resizing trims the buffer to the characters copied, which exclude the
                    // terminating zero.
                    buffer.resize(length);
                    callback->handler(std::filesystem::path(std::move(buffer)));
                }
            }
            // DragFinish releases the drop's memory on every path, including a drop with no files.
            DragFinish(drop);
            return 0;
        }
        case WM_DESTROY:
            // Removing the subclass before deleting the callback keeps later messages from
            // reaching freed data.
            RemoveWindowSubclass(window, drop_subclass_proc, id);
            delete callback;
            return 0;
        default:
            return DefSubclassProc(window, message, wparam, lparam);
    }
}

}  // namespace

HWND find_main_window(HWND toolkit_window) {
    if (toolkit_window != nullptr && IsWindow(toolkit_window)) return toolkit_window;
    const DWORD process = GetCurrentProcessId();
    if (HWND titled = FindWindowW(nullptr, std::wstring(WINDOW_TITLE).c_str())) {
        DWORD owner = 0;
        GetWindowThreadProcessId(titled, &owner);
        if (owner == process) return titled;
    }
    OwnWindowSearch search{process};
    EnumWindows(find_own_window_proc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool install_drop_target(HWND window, DropHandler handler) {
    // A registered OLE drop target would receive drops instead of WM_DROPFILES.
    RevokeDragDrop(window);
    EnumChildWindows(window, revoke_child_drop_target, 0);
    for (const UINT message : DROP_MESSAGES) ChangeWindowMessageFilter(message, MSGFLT_ADD);
    for (const UINT message : DROP_MESSAGES) ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
    DragAcceptFiles(window, TRUE);
    // The unique_ptr keeps ownership until the subclass is in place, so a refused subclass frees
    // the callback.
    auto callback = std::make_unique<DropCallback>(DropCallback{std::move(handler)});
    if (!SetWindowSubclass(window, drop_subclass_proc, DROP_SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(callback.get())))
        return false;
    callback.release();  // the subclass owns it until WM_DESTROY
    return true;
}

}  // namespace qv::win32
