// Where this program keeps its per-user files on Windows.
#include "platform/locations.h"
#include "platform/win32/shell_win32.h"

namespace qv {

// %APPDATA%\Quorvantis\settings.json; an empty APPDATA gives the relative
// Quorvantis\settings.json; nothing when APPDATA is not set.
std::optional<std::filesystem::path> settings_file_path() {
    const auto appdata = win32::appdata_folder();
    if (!appdata) return std::nullopt;
    return *appdata / "Quorvantis" / "settings.json";
}

const char* settings_folder_missing() { return "APPDATA is not set"; }

// The freedesktop data folder has no counterpart here.
std::optional<std::filesystem::path> user_data_home() { return std::nullopt; }

}  // namespace qv
