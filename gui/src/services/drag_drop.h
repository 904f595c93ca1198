#pragma once
// Dropping a folder, or any file inside one, on the main window makes that
// folder the game folder. The window takes only drags that carry a local file
// or folder and raises `url_dropped` with the first one.
#include <QString>

#include <filesystem>
#include <optional>

#include "src/app_state.h"

namespace qv {

// What a dropped path stands for: the folder itself, or the folder holding a
// dropped regular file (links followed, the path made canonical first).
// Nothing when it names neither or cannot be examined.
std::optional<QString> folder_for_drop(const std::filesystem::path& dropped);

// Handler of `url_dropped`: the folder change is posted to the UI event loop.
void on_url_dropped(const QString& url, const WeakWindow& ui);

// UI thread: applies the folder unless an operation runs.
void apply_loaded_folder(const WeakWindow& ui, const QString& folder);

}  // namespace qv
