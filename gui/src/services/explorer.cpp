#include "explorer.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "core/error.h"
#include "src/app_state.h"
#include "src/game_files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Links followed, as for the item the finding names.
bool stat_follow(const fs::path& path, struct stat* info = nullptr) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (found && info) *info = st;
    return found;
}

bool leaves_folder(const QString& finding) {
    if (finding.startsWith(QLatin1Char('/'))) return true;
    const auto parts = finding.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

}  // namespace

QString join_path(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

std::expected<RevealTarget, std::string> plan_reveal(const QString& folder, const QString& finding) {
    const fs::path joined = path_from_text(leaves_folder(finding) ? folder : join_path(folder, finding));
    fs::path nearest = joined;
    while (!stat_follow(nearest)) {
        const fs::path parent = nearest.parent_path();
        if (parent == nearest) break;
        nearest = parent;
        if (nearest.empty()) break;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(nearest.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::unexpected(last_os_error().text());
    }
    struct stat st {};
    const bool is_folder = stat_follow(resolved.get(), &st) && S_ISDIR(st.st_mode);
    // Anything but a folder is shown selected in its folder, never opened.
    return RevealTarget{is_folder ? RevealTarget::OpenFolder : RevealTarget::SelectItem, text_from_path(resolved.get())};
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
    const auto shown = target->kind == RevealTarget::SelectItem ? file_manager.reveal_file(target->path)
                                                                : opener.open_path(target->path);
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
    if (auto opened = opener.open_path(folder); !opened) {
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
    if (!read_game_file(path_from_text(folder), IGNORE_FILE_NAME)) {
        window.set_status_kind(StatusKind::Warning);
        window.set_status_text(QStringLiteral("No .quorvantisignore yet. Ignore a finding to create one."));
        return;
    }
    if (auto opened = opener.open_path(file); !opened) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(
            QStringLiteral("Cannot open .quorvantisignore: %1").arg(QString::fromStdString(opened.error())));
    }
}

}  // namespace qv
