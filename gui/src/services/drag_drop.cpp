#include "drag_drop.h"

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
    if (ec) return std::nullopt;
    if (std::filesystem::is_directory(status)) return text_from_path(path);
    if (std::filesystem::is_regular_file(status) && path.has_parent_path() && path.parent_path() != path)
        return text_from_path(path.parent_path());
    return std::nullopt;
}

void on_url_dropped(const QString& url, const WeakWindow& ui) {
    const QUrl parsed(url);
    if (!parsed.isLocalFile() || parsed.toLocalFile().isEmpty()) return;
    auto folder = folder_for_drop(path_from_text(parsed.toLocalFile()));
    if (!folder) return;
    post_to_ui([ui, folder = std::move(*folder)] { apply_loaded_folder(ui, folder); });
}

void apply_loaded_folder(const WeakWindow& ui, const QString& folder) {
    AppWindow* window = ui.upgrade();
    if (window == nullptr || guard_folder_change(*window)) return;
    apply_game_folder(*window, folder);
    window->set_status_kind(StatusKind::Success);
    window->set_status_text(QStringLiteral("Loaded: %1").arg(folder));
}

}  // namespace qv
