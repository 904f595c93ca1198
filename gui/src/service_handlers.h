#pragma once
// The controller's hooks into the services that sit beside it: the Update
// Baseline preview, the diagnostic report, ignore-file editing, settings,
// file-type association, the update check, drag and drop and the file-manager
// actions. The handler table and start-up call exactly these functions; each
// service fills in its own bodies here (until then they do nothing).
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

#include "src/app_state.h"

namespace qv {

struct LatestUpdate;  // the newest update announced, owned by the update check
using UpdateGeneration = std::atomic<std::uint64_t>;

namespace service_handlers {

// Handlers of the window callbacks; `window` is already upgraded (UI thread, window alive).
void on_prepare_update_baseline(AppWindow& window, const std::shared_ptr<AppState>& state);
void on_close_update_baseline(AppWindow& window);
void on_copy_report(AppWindow& window, const std::shared_ptr<AppState>& state);
void on_open_folder(AppWindow& window);
void on_reveal_finding(AppWindow& window, const QString& path);
void on_ignore_finding(AppWindow& window, const QString& path);
void on_close_ignore_file(AppWindow& window);
void on_add_ignore_pattern(AppWindow& window, const std::shared_ptr<AppState>& state);
void on_open_settings(AppWindow& window);
void on_close_settings(AppWindow& window);
void on_register_association(AppWindow& window);
void on_remove_association(AppWindow& window);
void on_auto_association_toggled(AppWindow& window, bool enabled);
void on_open_ignore_list(AppWindow& window);
void on_close_ignore_list(AppWindow& window);
void on_open_ignore_file(AppWindow& window);
void on_remove_pattern(AppWindow& window, const QString& pattern);
void on_update_later(AppWindow& window);
void on_open_download_page(AppWindow& window, const std::shared_ptr<LatestUpdate>& latest);
// Runs whether or not the window can be reached: it always starts a check.
void on_check_updates(const WeakWindow& ui, const std::shared_ptr<LatestUpdate>& latest,
                      const std::shared_ptr<UpdateGeneration>& generation);

// Start-up.
std::shared_ptr<LatestUpdate> make_latest_update();
// The stored `auto_update_association` (false when there are no settings).
bool load_auto_association();
// The silent check at launch (`generation` already taken).
void start_launch_update_check(const WeakWindow& ui, const std::shared_ptr<LatestUpdate>& latest,
                               const std::shared_ptr<UpdateGeneration>& generation, std::uint64_t current);
// Re-registers the file type when it does not point at this program.
void refresh_association();
// One try at making the window accept dropped files; true once nothing is left to do.
bool install_drop_target(const WeakWindow& ui);

}  // namespace service_handlers
}  // namespace qv
