/*
 * Finds the main native window and installs the shell drop target on it, asking for a retry when
 * either step fails.
 */
#include "drop_preparer_win32.h"

#include "drop_target.h"

namespace qv::win32 {

DropPreparer::Result ShellDropPreparer::prepare(std::uintptr_t native_window, DropHandler on_drop) {
    HWND window = find_main_window(reinterpret_cast<HWND>(native_window));
    if (window != nullptr && install_drop_target(window, std::move(on_drop))) return Result::Done;
    return Result::Retry;
}

}  // namespace qv::win32
