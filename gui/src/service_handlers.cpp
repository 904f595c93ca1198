#include "src/service_handlers.h"

namespace qv::service_handlers {

void on_prepare_update_baseline(AppWindow&, const std::shared_ptr<AppState>&) {}
void on_close_update_baseline(AppWindow&) {}
void on_copy_report(AppWindow&, const std::shared_ptr<AppState>&) {}
void on_open_folder(AppWindow&) {}
void on_reveal_finding(AppWindow&, const QString&) {}
void on_ignore_finding(AppWindow&, const QString&) {}
void on_close_ignore_file(AppWindow&) {}
void on_add_ignore_pattern(AppWindow&, const std::shared_ptr<AppState>&) {}
void on_open_settings(AppWindow&) {}
void on_close_settings(AppWindow&) {}
void on_register_association(AppWindow&) {}
void on_remove_association(AppWindow&) {}
void on_auto_association_toggled(AppWindow&, bool) {}
void on_open_ignore_list(AppWindow&) {}
void on_close_ignore_list(AppWindow&) {}
void on_open_ignore_file(AppWindow&) {}
void on_remove_pattern(AppWindow&, const QString&) {}
void on_update_later(AppWindow&) {}
void on_open_download_page(AppWindow&, const std::shared_ptr<LatestUpdate>&) {}
void on_check_updates(const WeakWindow&, const std::shared_ptr<LatestUpdate>&,
                      const std::shared_ptr<UpdateGeneration>&) {}

std::shared_ptr<LatestUpdate> make_latest_update() { return nullptr; }
bool load_auto_association() { return false; }
void start_launch_update_check(const WeakWindow&, const std::shared_ptr<LatestUpdate>&,
                               const std::shared_ptr<UpdateGeneration>&, std::uint64_t) {}
void refresh_association() {}
// Nothing to set up until drag and drop is wired; true stops the set-up timer.
bool install_drop_target(const WeakWindow&) { return true; }

}  // namespace qv::service_handlers
