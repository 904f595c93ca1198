#pragma once
#include <filesystem>
#include <optional>

namespace qv {

// $XDG_DATA_HOME, default ~/.local/share; nothing without a home.
std::optional<std::filesystem::path> user_data_home();

}  // namespace qv
