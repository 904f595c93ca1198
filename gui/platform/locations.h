#pragma once
// Where this program keeps its per-user files.
#include <filesystem>
#include <optional>

namespace qv {

// $APPDATA/Quorvantis/settings.json when APPDATA is set (an empty value gives the
// relative Quorvantis/settings.json), else $XDG_CONFIG_HOME (default ~/.config)
// /Quorvantis/settings.json; nothing when neither APPDATA nor a home is known.
std::optional<std::filesystem::path> settings_file_path();

// What is missing when settings_file_path() gives nothing, worded for a failed save.
const char* settings_folder_missing();

}  // namespace qv
