/*
 * Turns a dropped URL or path into a game folder, with a file standing for its parent folder, and
 * posts it to the UI thread, where it loads unless a folder change is refused. A timer owned by
 * the window keeps retrying the platform drop preparer until it reports Done or its tick limit
 * runs out.
 */
#include "drag_drop.h"

#include <QQuickWindow>
#include <QUrl>

#include <system_error>

#include "core/scan.h"
#include "src/folder_selection.h"
#include "src/operations.h"

namespace qv {

std::optional<QString> folder_for_drop(const std::filesystem::path& dropped) {
    const std::filesystem::path path = canonicalize_simple(dropped);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A path whose status cannot be read gives no folder; so does one that is neither a directory
    // nor a regular file.
    if (ec) return std::nullopt;
    if (std::filesystem::is_directory(status)) return text_from_path(path);
    // The parent check keeps a root path, whose parent is itself, from being taken as a folder.
    if (std::filesystem::is_regular_file(status) && path.has_parent_path() && path.parent_path() != path)
        return text_from_path(path.parent_path());
    return std::nullopt;
}

void on_url_dropped(const QString& url, const WeakWindow& ui) {
    const QUrl parsed(url);
    if (!parsed.isLocalFile() || parsed.toLocalFile().isEmpty()) return;
    on_folder_dropped(path_from_text(parsed.toLocalFile()), ui);
}

void on_folder_dropped(const std::filesystem::path& dropped, const WeakWindow& ui) {
    auto folder = folder_for_drop(dropped);
    if (!folder) return;
    post_to_ui([ui, folder = std::move(*folder)] { apply_loaded_folder(ui, folder); });
}

namespace {

// The toolkit's handle of the window once it has one; asking winId() earlier
// would make the native window before it is shown.
std::uintptr_t native_window(const AppWindow& window) {
    const QQuickWindow* quick = window.window();
    if (quick == nullptr || quick->handle() == nullptr) return 0;
    return static_cast<std::uintptr_t>(quick->winId());
}

}  // namespace

QPointer<QTimer> start_drop_setup(AppWindow& window, DropPreparerSource preparer, std::chrono::milliseconds interval) {
    auto* timer = new QTimer(&window);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, ui = WeakWindow(window), preparer = std::move(preparer), ticks = 0]() mutable {
                         // Every firing counts, including those where the window could not be
                         // upgraded, so the timer stops after DROP_SETUP_MAX_TICKS either way.
                         ++ticks;
                         bool done = false;
                         if (AppWindow* w = ui.upgrade()) {
                             const auto on_drop = [ui](const std::filesystem::path& path) { on_folder_dropped(path, ui); };
                             done = preparer().prepare(native_window(*w), on_drop) == DropPreparer::Result::Done;
                         }
                         if (done || ticks >= DROP_SETUP_MAX_TICKS) {
                             timer->stop();
                             // deleteLater rather than delete, because the timer is still emitting
                             // the signal that runs this lambda.
                             timer->deleteLater();
                         }
                     });
    timer->start();
    return timer;
}

void apply_loaded_folder(const WeakWindow& ui, const QString& folder) {
    AppWindow* window = ui.upgrade();
    // When guard_folder_change returns true it refuses the change, and the drop is ignored with no
    // status set here.
    if (window == nullptr || guard_folder_change(*window)) return;
    apply_game_folder(*window, folder);
    window->set_status_kind(StatusKind::Success);
    window->set_status_text(QStringLiteral("Loaded: %1").arg(folder));
}

}  // namespace qv
