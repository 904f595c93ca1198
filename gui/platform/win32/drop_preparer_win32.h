#pragma once
// The shell file drop attached to the main window's native window (drop_target.h).
#include "platform/drop_preparer.h"

namespace qv::win32 {

class ShellDropPreparer final : public DropPreparer {
public:
    // Retry while no main window is found or the subclass is refused.
    Result prepare(std::uintptr_t native_window, DropHandler on_drop) override;
};

}  // namespace qv::win32
