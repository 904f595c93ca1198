#pragma once
// The per-user settings file: whether the file-type registration is refreshed
// at launch, and the layout's schema number.
#include <QString>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include "ui/app_window.h"

#include "settings_record.h"

namespace qv {

inline constexpr std::string_view SETTINGS_DIR_NAME = "Quorvantis";

// The file's location on this platform; nothing when it has none.
std::optional<std::filesystem::path> settings_path();

// Never fails: a missing path or an unreadable file gives the defaults
// silently; a malformed one gives the defaults and one line on `diagnostics`.
Settings load_settings(const std::optional<std::filesystem::path>& path, std::ostream& diagnostics);
Settings load_settings();  // settings_path(), standard error

// Writes the file through a temporary file that replaces it.
std::expected<void, std::string> save_settings(const std::optional<std::filesystem::path>& path,
                                               std::uint32_t schema_version, bool auto_update_association);
std::expected<void, std::string> save_settings(std::uint32_t schema_version, bool auto_update_association);

// Stores the new state of the automatic-association check box, keeping the
// stored schema number. Call on the UI thread with a live window.
void on_auto_association_toggled(AppWindow& window, bool enabled);

}  // namespace qv
