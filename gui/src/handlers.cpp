#include "src/handlers.h"

#include <QTimer>

#include "src/findings_rows.h"
#include "src/operations.h"

namespace qv {
namespace {

namespace svc = service_handlers;

// Wraps `work(window, args...)` in the common rule: upgrade first, else do nothing.
template <class Work>
auto guarded(const WeakWindow& ui, Work work) {
    return [ui, work = std::move(work)](auto&&... args) {
        if (AppWindow* window = ui.upgrade()) work(*window, std::forward<decltype(args)>(args)...);
    };
}

// Retries the drop-target set-up every 50 ms until it succeeds or 200 ticks have passed.
void start_drop_setup_timer(AppWindow& window) {
    auto* timer = new QTimer(&window);  // dies with the window
    timer->setInterval(DROP_SETUP_INTERVAL_MS);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ui = WeakWindow(window), ticks = 0]() mutable {
        ++ticks;
        if (ui.upgrade() == nullptr) return;
        if (svc::install_drop_target(ui) || ticks >= DROP_SETUP_MAX_TICKS) timer->stop();
    });
    timer->start();
}

}  // namespace

InstalledHandlers install_handlers(AppWindow& window, const std::shared_ptr<AppState>& state,
                                   ControllerOptions options) {
    const WeakWindow ui(window);

    window.on_browse_folder(guarded(ui, [pick = std::move(options.pick_folder)](AppWindow& w) {
        on_browse_folder(w, pick);
    }));
    start_drop_setup_timer(window);
    window.on_filter_changed(guarded(ui, [state](AppWindow& w, int filter) { on_filter_changed(w, *state, filter); }));
    window.on_cancel([state] { on_cancel(*state); });
    window.on_main_action(guarded(ui, [state](AppWindow& w) { on_main_action(w, state); }));
    window.on_prepare_update_baseline(
        guarded(ui, [state](AppWindow& w) { svc::on_prepare_update_baseline(w, state); }));
    window.on_close_update_baseline(guarded(ui, [](AppWindow& w) { svc::on_close_update_baseline(w); }));
    window.on_update_baseline(guarded(ui, [state](AppWindow& w) { on_update_baseline(w, state); }));
    window.on_copy_report(guarded(ui, [state](AppWindow& w) { svc::on_copy_report(w, state); }));
    window.on_open_folder(guarded(ui, [](AppWindow& w) { svc::on_open_folder(w); }));
    window.on_reveal_finding(
        guarded(ui, [](AppWindow& w, const QString& path) { svc::on_reveal_finding(w, path); }));
    window.on_ignore_finding(
        guarded(ui, [](AppWindow& w, const QString& path) { svc::on_ignore_finding(w, path); }));
    window.on_close_ignore_file(guarded(ui, [](AppWindow& w) { svc::on_close_ignore_file(w); }));
    window.on_add_ignore_pattern(guarded(ui, [state](AppWindow& w) { svc::on_add_ignore_pattern(w, state); }));
    window.on_open_settings(guarded(ui, [](AppWindow& w) { svc::on_open_settings(w); }));
    window.on_close_settings(guarded(ui, [](AppWindow& w) { svc::on_close_settings(w); }));
    window.on_register_this_copy(guarded(ui, [](AppWindow& w) { svc::on_register_association(w); }));
    window.on_remove_association(guarded(ui, [](AppWindow& w) { svc::on_remove_association(w); }));
    window.on_auto_association_toggled(
        guarded(ui, [](AppWindow& w, bool enabled) { svc::on_auto_association_toggled(w, enabled); }));
    window.on_open_ignore_list(guarded(ui, [](AppWindow& w) { svc::on_open_ignore_list(w); }));
    window.on_close_ignore_list(guarded(ui, [](AppWindow& w) { svc::on_close_ignore_list(w); }));
    window.on_open_ignore_file(guarded(ui, [](AppWindow& w) { svc::on_open_ignore_file(w); }));
    window.on_remove_pattern(
        guarded(ui, [](AppWindow& w, const QString& pattern) { svc::on_remove_pattern(w, pattern); }));
    window.on_update_later(guarded(ui, [](AppWindow& w) { svc::on_update_later(w); }));

    InstalledHandlers shared;
    shared.latest_update = svc::make_latest_update();
    window.on_open_download_page(guarded(
        ui, [latest = shared.latest_update](AppWindow& w) { svc::on_open_download_page(w, latest); }));
    shared.update_generation = std::make_shared<UpdateGeneration>(0);
    window.on_check_updates([ui, latest = shared.latest_update, generation = shared.update_generation] {
        svc::on_check_updates(ui, latest, generation);
    });
    return shared;
}

}  // namespace qv
