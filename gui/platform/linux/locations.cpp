#include "platform/locations.h"
#include "platform/linux/locations_xdg.h"

#include <cstdlib>

namespace qv {
namespace {

// An XDG variable counts only when it holds an absolute path; relative values are ignored.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_relative) {
    if (const char* value = std::getenv(variable); value && value[0] == '/') {
        return std::filesystem::path(value);
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        return std::nullopt;
    }
    return std::filesystem::path(home) / home_relative;
}

}  // namespace

std::optional<std::filesystem::path> settings_file_path() {
    std::filesystem::path base;
    if (const char* appdata = std::getenv("APPDATA")) {
        base = appdata;
    } else if (auto config = xdg_dir("XDG_CONFIG_HOME", ".config")) {
        base = *config;
    } else {
        return std::nullopt;
    }
    return base / "Quorvantis" / "settings.json";
}

// Without APPDATA the folder hangs off XDG_CONFIG_HOME, and that off HOME.
const char* settings_folder_missing() { return "HOME is not set"; }

std::optional<std::filesystem::path> user_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

}  // namespace qv
