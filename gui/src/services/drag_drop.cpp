#include "drag_drop.h"

#include <QtCore/QEvent>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtQuick/QQuickWindow>

#include <system_error>

#include "core/scan.h"
#include "src/folder_selection.h"
#include "src/operations.h"

namespace qv {
namespace {

const QString DROP_FILTER_NAME = QStringLiteral("qvDropFilter");

// The first local file or folder a drag carries; others are not looked at.
std::optional<std::filesystem::path> first_local_path(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return path_from_text(url.toLocalFile());
    return std::nullopt;
}

// Sits on the window: takes drags of local paths, lets everything else through.
class DropFilter final : public QObject {
public:
    DropFilter(const WeakWindow& ui, QObject* parent) : QObject(parent), ui_(ui) { setObjectName(DROP_FILTER_NAME); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        auto* drop = static_cast<QDropEvent*>(event);  // the enter and move events are drop events too
        const auto path = first_local_path(drop->mimeData());
        if (!path) return QObject::eventFilter(watched, event);
        drop->acceptProposedAction();
        if (type == QEvent::Drop) on_folder_dropped(*path, ui_);
        return true;
    }

private:
    WeakWindow ui_;
};

}  // namespace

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

void on_folder_dropped(const std::filesystem::path& dropped, const WeakWindow& ui) {
    auto folder = folder_for_drop(dropped);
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

bool install_drop_target(const WeakWindow& ui) {
    AppWindow* window = ui.upgrade();
    if (window == nullptr) return false;
    QQuickWindow* target = window->window();
    if (target == nullptr) return false;
    if (target->findChild<QObject*>(DROP_FILTER_NAME, Qt::FindDirectChildrenOnly) == nullptr)
        target->installEventFilter(new DropFilter(ui, target));  // owned by the window
    return true;
}

}  // namespace qv
