#pragma once
// Making the main window take file drops. Where the toolkit's own drop support
// is not enough, the native window must be prepared once it exists, so the
// controller asks again from a repeating timer until the platform says it is done.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace qv {

inline constexpr unsigned DROP_SETUP_INTERVAL_MS = 50;
inline constexpr int DROP_SETUP_MAX_TICKS = 200;  // about 10 seconds, then drops stay refused

// Called on the UI thread with the first dropped path, as dropped.
using DropHandler = std::function<void(const std::filesystem::path&)>;

class DropPreparer {
public:
    enum class Result { Done, Retry };

    virtual ~DropPreparer() = default;
    // One attempt, on the UI thread. `native_window` is the toolkit's handle of
    // the main window, 0 while it has none.
    virtual Result prepare(std::uintptr_t native_window, DropHandler on_drop) = 0;
};

}  // namespace qv
