#pragma once
// File drops on the main window: the classic shell drop (WM_DROPFILES) attached
// to the native window the toolkit draws into. The controller's timer retries
// the set-up (through ShellDropPreparer) until it succeeds or gives up.
#include <windows.h>

#include "platform/drop_preparer.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace qv::win32 {

inline constexpr UINT_PTR DROP_SUBCLASS_ID = 0x514E;
inline constexpr std::size_t DROP_PATH_BUFFER_UNITS = 1024;
inline constexpr std::wstring_view WINDOW_TITLE = L"Quorvantis \u2014 Fast Offline Game Integrity Verifier";

// Called inside the window procedure with the first dropped path, as dropped.
using qv::DropHandler;

// The main window: `toolkit_window` when the toolkit gave one; else the window
// titled WINDOW_TITLE when it belongs to this process; else the first visible
// top-level window of this process. Null when there is none.
HWND find_main_window(HWND toolkit_window);

// Revokes the OLE drop targets of the window and its children, lets the drop
// messages through the message filters, accepts files and installs the
// subclass that hands drops to `handler`. False when the subclass was refused.
bool install_drop_target(HWND window, DropHandler handler);

}  // namespace qv::win32
