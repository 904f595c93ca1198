/*
 * Binds each controller hook to the service function of the same name and supplies what the window
 * callbacks do not carry: the platform opener and file manager, the association context, or an
 * update context built from the shared latest-update record and its generation counter.
 */
#include "src/service_handlers.h"

#include "src/services/association.h"
#include "src/services/drag_drop.h"
#include "src/services/explorer.h"
#include "src/services/ignore_edit.h"
#include "src/services/preview.h"
#include "src/services/report.h"
#include "src/services/runtime.h"
#include "src/services/settings.h"
#include "src/services/update_check.h"

// Each hook forwards to its service. Calls are qualified: inside this namespace
// a bare name would find the hook itself.
namespace qv::service_handlers {

void on_prepare_update_baseline(AppWindow& w, const std::shared_ptr<AppState>& state) {
    qv::on_prepare_update_baseline(w, state);
}
void on_close_update_baseline(AppWindow& w) { qv::on_close_update_baseline(w); }
void on_copy_report(AppWindow& w, const std::shared_ptr<AppState>& state) { qv::on_copy_report(w, state); }

// These hooks dereference the platform service pointers directly, so each must be set before the
// window can call them.
void on_open_folder(AppWindow& w) { qv::on_open_folder(w, *platform_services().opener); }
void on_reveal_finding(AppWindow& w, const QString& path) {
    // One lookup serves both the opener and the file manager that a reveal needs.
    auto& services = platform_services();
    qv::on_reveal_finding(w, *services.opener, *services.file_manager, path);
}
void on_open_ignore_file(AppWindow& w) { qv::on_open_ignore_file(w, *platform_services().opener); }

void on_ignore_finding(AppWindow& w, const QString& path) { qv::on_ignore_finding(w, path); }
void on_close_ignore_file(AppWindow& w) { qv::on_close_ignore_file(w); }
void on_add_ignore_pattern(AppWindow& w, const std::shared_ptr<AppState>& state) {
    qv::on_add_ignore_pattern(w, state);
}
void on_open_ignore_list(AppWindow& w) { qv::on_open_ignore_list(w); }
void on_close_ignore_list(AppWindow& w) { qv::on_close_ignore_list(w); }
void on_remove_pattern(AppWindow& w, const QString& pattern) { qv::on_remove_pattern(w, pattern); }

// The Settings hooks take the store and the executable path from association_context() at each
// call.
void on_open_settings(AppWindow& w) { qv::on_open_settings(w, association_context()); }
void on_close_settings(AppWindow& w) { qv::on_close_settings(w); }
void on_register_association(AppWindow& w) { qv::on_register_association(w, association_context()); }
void on_remove_association(AppWindow& w) { qv::on_remove_association(w, association_context()); }
void on_auto_association_toggled(AppWindow& w, bool enabled) { qv::on_auto_association_toggled(w, enabled); }

void on_update_later(AppWindow& w) { qv::on_update_later(w); }
void on_open_download_page(AppWindow& w, const std::shared_ptr<LatestUpdate>& latest) {
    // The latest record is read through the shared pointer, which must not be null here.
    qv::on_open_download_page(w, *latest, *platform_services().opener);
}
void on_check_updates(const WeakWindow& ui, const std::shared_ptr<LatestUpdate>& latest,
                      const std::shared_ptr<UpdateGeneration>& generation) {
    // The weak handle is passed on without being upgraded, so the check starts even when the
    // window is already gone.
    qv::on_check_updates(ui, update_context(latest, generation));
}

std::shared_ptr<LatestUpdate> make_latest_update() { return std::make_shared<LatestUpdate>(); }
// Reads the whole settings record only to take this one flag from it.
bool load_auto_association() { return load_settings().auto_update_association; }
void start_launch_update_check(const WeakWindow& ui, const std::shared_ptr<LatestUpdate>& latest,
                               const std::shared_ptr<UpdateGeneration>& generation, std::uint64_t current) {
    start_update_check(ui, update_context(latest, generation), current, false);
}
// Start-up calls this only when the setting asks for it.
void refresh_association() { refresh_association_at_launch(true, association_context()); }
// Passes the service's result through unchanged: false means another try is still needed.
bool install_drop_target(const WeakWindow& ui) { return qv::install_drop_target(ui); }

}  // namespace qv::service_handlers
