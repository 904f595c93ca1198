/*
 * Wires each window callback to its handler, binding it to a weak window handle and the shared
 * state it needs. Most handlers go through guarded, which drops the call once the window is gone.
 * The drop, cancel and update-check handlers take the handle or the state directly. The records
 * created here for the update check and the drop set-up are returned to start-up.
 */
#include "src/handlers.h"

#include "src/findings_rows.h"
#include "src/operations.h"
#include "src/services/association.h"
#include "src/services/drag_drop.h"
#include "src/services/explorer.h"
#include "src/services/ignore_edit.h"
#include "src/services/preview.h"
#include "src/services/report.h"
#include "src/services/runtime.h"
#include "src/services/settings.h"
#include "src/services/update_check.h"

namespace qv {
namespace {

// Wraps `work(window, args...)` in the common rule: upgrade first, else do nothing.
template <class Work>
auto guarded(const WeakWindow& ui, Work work) {
    // The weak handle and the work are copied into the callback. Each call checks the window
    // again, so a callback fired after the window closed does nothing.
    return [ui, work = std::move(work)](auto&&... args) {
        if (AppWindow* window = ui.upgrade()) work(*window, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

InstalledHandlers install_handlers(AppWindow& window, const std::shared_ptr<AppState>& state,
                                   ControllerOptions options) {
    const WeakWindow ui(window);

    // The picker is moved into the Browse handler, which owns it from here on.
    window.on_browse_folder(guarded(ui, [pick = std::move(options.pick_folder)](AppWindow& w) {
        on_browse_folder(w, pick);
    }));
    InstalledHandlers shared;
    // The preparer is looked up through platform_services each time the set-up asks for it, not
    // captured now.
    shared.drop_setup = start_drop_setup(window, []() -> DropPreparer& { return *platform_services().drop; });
    // Unlike the guarded handlers, this one hands the weak handle itself on to on_url_dropped.
    window.on_url_dropped([ui](const QString& url) { on_url_dropped(url, ui); });
    window.on_filter_changed(guarded(ui, [state](AppWindow& w, int filter) { on_filter_changed(w, *state, filter); }));
    // Holds only the state, so Cancel reaches the run's stop source even with no window to
    // upgrade.
    window.on_cancel([state] { on_cancel(*state); });
    window.on_main_action(guarded(ui, [state](AppWindow& w) { on_main_action(w, state); }));
    window.on_prepare_update_baseline(
        guarded(ui, [state](AppWindow& w) { on_prepare_update_baseline(w, state); }));
    window.on_close_update_baseline(guarded(ui, [](AppWindow& w) { on_close_update_baseline(w); }));
    window.on_update_baseline(guarded(ui, [state](AppWindow& w) { on_update_baseline(w, state); }));
    window.on_copy_report(
        guarded(ui, [state](AppWindow& w) { on_copy_report(w, state, *platform_services().clipboard); }));
    window.on_open_folder(guarded(ui, [](AppWindow& w) { on_open_folder(w, *platform_services().opener); }));
    window.on_reveal_finding(guarded(ui, [](AppWindow& w, const QString& path) {
        PlatformServices& services = platform_services();
        on_reveal_finding(w, *services.opener, *services.file_manager, path);
    }));
    window.on_ignore_finding(guarded(ui, [](AppWindow& w, const QString& path) { on_ignore_finding(w, path); }));
    window.on_close_ignore_file(guarded(ui, [](AppWindow& w) { on_close_ignore_file(w); }));
    window.on_add_ignore_pattern(guarded(ui, [state](AppWindow& w) { on_add_ignore_pattern(w, state); }));
    window.on_open_settings(guarded(ui, [](AppWindow& w) { on_open_settings(w, association_context()); }));
    window.on_close_settings(guarded(ui, [](AppWindow& w) { on_close_settings(w); }));
    window.on_register_this_copy(
        guarded(ui, [](AppWindow& w) { on_register_association(w, association_context()); }));
    window.on_remove_association(guarded(ui, [](AppWindow& w) { on_remove_association(w, association_context()); }));
    window.on_auto_association_toggled(
        guarded(ui, [](AppWindow& w, bool enabled) { on_auto_association_toggled(w, enabled); }));
    window.on_open_ignore_list(guarded(ui, [](AppWindow& w) { on_open_ignore_list(w); }));
    window.on_close_ignore_list(guarded(ui, [](AppWindow& w) { on_close_ignore_list(w); }));
    window.on_open_ignore_file(guarded(ui, [](AppWindow& w) { on_open_ignore_file(w, *platform_services().opener); }));
    window.on_remove_pattern(guarded(ui, [](AppWindow& w, const QString& pattern) { on_remove_pattern(w, pattern); }));
    window.on_update_later(guarded(ui, [](AppWindow& w) { on_update_later(w); }));

    // One record shared by the download-page handler and the update check, so both see the same
    // latest update.
    shared.latest_update = std::make_shared<LatestUpdate>();
    window.on_open_download_page(guarded(ui, [latest = shared.latest_update](AppWindow& w) {
        on_open_download_page(w, *latest, *platform_services().opener);
    }));
    // The generation counter starts at 0 and is shared with every update context built by the
    // check handler.
    shared.update_generation = std::make_shared<UpdateGeneration>(0);
    // Not guarded: each press builds a fresh context from the shared records and hands the weak
    // handle along.
    window.on_check_updates([ui, latest = shared.latest_update, generation = shared.update_generation] {
        on_check_updates(ui, update_context(latest, generation));
    });
    return shared;
}

}  // namespace qv
