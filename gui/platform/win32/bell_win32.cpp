/*
 * Plays the system warning sound through MessageBeep when rung.
 */
#include "bell_win32.h"

#include <windows.h>

namespace qv::win32 {

void WarningBeep::ring() { MessageBeep(MB_ICONWARNING); }

}  // namespace qv::win32
