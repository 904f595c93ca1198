#pragma once
// Dropping a folder, or any file inside one, on the main window makes that
// folder the game folder. The window's own event handling sees the drag
// first: only a drag that carries a local file or folder is taken.
#include <QString>

#include <filesystem>
#include <optional>

#include "src/app_state.h"

namespace qv {

// What a dropped path stands for: the folder itself, or the folder holding a
// dropped regular file (links followed, the path made canonical first).
// Nothing when it names neither or cannot be examined.
std::optional<QString> folder_for_drop(const std::filesystem::path& dropped);

// A drop arrived: the folder change is posted to the UI event loop.
void on_folder_dropped(const std::filesystem::path& dropped, const WeakWindow& ui);

// UI thread: applies the folder unless an operation runs.
void apply_loaded_folder(const WeakWindow& ui, const QString& folder);

// Makes the window accept dropped files; true once that is done (again
// calls change nothing), false while there is no window to attach to.
bool install_drop_target(const WeakWindow& ui);

}  // namespace qv
