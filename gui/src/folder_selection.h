#pragma once
// Choosing the game folder: applying it to the window, the view reset that
// goes with it, the busy guard and the Browse handler.
#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "src/baseline.h"
#include "ui/app_window.h"

namespace qv {

// Asks the user for a folder; nothing when the picker was cancelled.
using FolderPicker = std::function<std::optional<std::filesystem::path>()>;

// The system's folder picker (through Qt); blocks until it closes.
std::optional<std::filesystem::path> pick_folder_natively();
// The path of a folder as Qt's picker names it ("C:/Games/x" on Windows), in the system's own form.
std::filesystem::path path_from_picker(const QString& chosen);

// The main action's caption for a folder with or without a baseline.
inline constexpr const char* kVerifyLabel = "Verify Game";
inline constexpr const char* kCreateLabel = "Create Baseline";
QString main_action_label_for(bool has_baseline);

void apply_game_folder(AppWindow& window, const QString& folder);
// The same with the folder's summary already at hand.
void apply_game_folder(AppWindow& window, const QString& folder, const FolderSummary& summary);
// Shows `summary`, the summary of `folder`, in the folder panel.
void show_folder_summary(AppWindow& window, const QString& folder, const FolderSummary& summary);
void reset_progress_view(AppWindow& window);
// True (after warning the user) while an operation runs: the folder must not change then.
bool guard_folder_change(AppWindow& window);
// The folder that a path typed into the folder field stands for: the folder
// itself; the path without the blanks around it where no folder has the exact
// name; the folder of a baseline file. Otherwise the status text that says
// why none.
std::expected<QString, QString> typed_folder(const QString& typed);
// The folder that holds `file`; a bare file name lives in the current folder.
std::filesystem::path folder_holding(const std::filesystem::path& file);
// The platform's warning sound (its bell service).
void warning_beep();

// Handler of `browse_folder`.
void on_browse_folder(AppWindow& window, const FolderPicker& pick_folder);

}  // namespace qv
