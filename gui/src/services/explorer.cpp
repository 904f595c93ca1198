#include "explorer.h"

#include <algorithm>
#include <filesystem>

#include "core/error.h"
#include "core/file_system.h"
#include "src/app_state.h"
#include "src/game_files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool leaves_folder(const QString& finding) {
    if (finding.startsWith(QLatin1Char('/'))) return true;
    const auto parts = finding.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// The canonical form of `path`, or of its nearest existing ancestor when it is missing.
std::expected<fs::path, std::string> resolve_nearest(const fs::path& path) {
    fs::path nearest = path;
    while (!os::status(nearest)) {  // links followed, as for the item the finding names
        const fs::path parent = nearest.parent_path();
        if (parent == nearest) break;
        nearest = parent;
        if (nearest.empty()) break;
    }
    auto resolved = os::canonical(nearest);
    if (!resolved) return std::unexpected(resolved.error().text());
    return std::move(*resolved);
}

// Both canonical: `path` is `root` or below it, component by component.
bool lies_within(const fs::path& path, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace

QString join_path(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

std::expected<RevealTarget, std::string> plan_reveal(const QString& folder, const QString& finding) {
    auto root = resolve_nearest(path_from_text(folder));
    if (!root) return std::unexpected(root.error());
    auto resolved = leaves_folder(finding) ? root : resolve_nearest(path_from_text(join_path(folder, finding)));
    if (!resolved) return std::unexpected(resolved.error());
    // A link on the way may lead out of the game folder; then the folder itself is shown.
    if (!lies_within(*resolved, *root)) resolved = root;
    const auto status = os::status(*resolved);
    const bool is_folder = status && status->kind == os::FileKind::Directory;
    // Anything but a folder is shown selected in its folder, never opened.
    return RevealTarget{is_folder ? RevealTarget::OpenFolder : RevealTarget::SelectItem, text_from_path(*resolved)};
}

void on_reveal_finding(AppWindow& window, Opener& opener, FileManager& file_manager, const QString& finding) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    auto target = plan_reveal(folder, finding);
    if (!target) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Cannot resolve path: %1").arg(QString::fromStdString(target.error())));
        return;
    }
    const fs::path path = path_from_text(target->path);
    const auto shown = target->kind == RevealTarget::SelectItem ? file_manager.reveal_file(path) : opener.open_path(path);
    if (!shown) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Cannot open Explorer: %1").arg(QString::fromStdString(shown.error())));
        return;
    }
    window.set_status_kind(StatusKind::Info);
    window.set_status_text(QStringLiteral("Revealed in Explorer: %1").arg(finding));
}

void on_open_folder(AppWindow& window, Opener& opener, std::ostream& diagnostics) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    if (auto opened = opener.open_path(path_from_text(folder)); !opened) {
        diagnostics << "Failed to open folder: " << opened.error() << '\n';
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Failed to open folder: %1").arg(QString::fromStdString(opened.error())));
    }
}

void on_open_ignore_file(AppWindow& window, Opener& opener) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    const QString file = join_path(folder, QString::fromUtf8(IGNORE_FILE_NAME.data(), IGNORE_FILE_NAME.size()));
    // There is an ignore file to open only where the list, add and remove find one: a
    // readable regular file, never a link (whose target may lie outside the folder).
    // It is opened, not read: one over the size cap is there to be shortened.
    const auto found = read_game_file(path_from_text(folder), IGNORE_FILE_NAME, 0);
    if (!found && found.error().kind() != ErrorKind::TooLarge) {
        window.set_status_kind(StatusKind::Warning);
        window.set_status_text(QStringLiteral("No .quorvantisignore yet. Ignore a finding to create one."));
        return;
    }
    if (auto opened = opener.open_path(path_from_text(file)); !opened) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(
            QStringLiteral("Cannot open .quorvantisignore: %1").arg(QString::fromStdString(opened.error())));
    }
}

}  // namespace qv
