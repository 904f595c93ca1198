/*
 * Handles picking and typing the game folder, and pushes the choice into the window. A chosen
 * folder is probed for a baseline. Its path, summary, main action caption and a cleared progress
 * view are then set on the window. typed_folder resolves text from the folder field. The Browse
 * handler refuses to act while a run is busy, and otherwise canonicalizes the picked path before
 * applying it.
 */
#include "src/folder_selection.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include <vector>

#include "core/file_system.h"
#include "core/native_text.h"
#include "core/scan.h"
#include "src/app_state.h"
#include "src/baseline.h"
#include "src/operations.h"
#include "src/services/runtime.h"

namespace qv {

std::optional<std::filesystem::path> pick_folder_natively() {
    // The folder dialog is a widget: without a widget application there is no picker.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), QString());
    // An empty result means the dialog was cancelled.
    if (chosen.isEmpty()) return std::nullopt;
    return path_from_picker(chosen);
}

std::filesystem::path path_from_picker(const QString& chosen) {
    // Shown as it is when it cannot be made canonical, so in the system's separators.
    return path_from_text(QDir::toNativeSeparators(chosen));
}

void warning_beep() { platform_services().bell->ring(); }

QString main_action_label_for(bool has_baseline) {
    return QLatin1String(has_baseline ? kVerifyLabel : kCreateLabel);
}

void apply_game_folder(AppWindow& window, const QString& folder) {
    // Reads the folder's baseline from disk to build the summary.
    apply_game_folder(window, folder, probe_baseline(folder));
}

void apply_game_folder(AppWindow& window, const QString& folder, const FolderSummary& summary) {
    window.set_folder_path(folder);
    show_folder_summary(window, folder, summary);
    window.set_main_action_label(main_action_label_for(summary.has_baseline));
    reset_progress_view(window);
}

void show_folder_summary(AppWindow& window, const QString& folder, const FolderSummary& summary) {
    // on_main_action compares the field's text against the applied folder to tell whether a path
    // was freshly typed.
    window.set_applied_folder(folder);
    window.set_has_baseline(summary.has_baseline);
    window.set_baseline_summary(summary.summary_text);
    window.set_baseline_state(summary.state);
}

void reset_progress_view(AppWindow& window) {
    window.set_progress(0.0f);
    window.set_progress_text(QStringLiteral("0 / 0 files"));
    window.set_rate_text(QString());
    window.set_elapsed_text(QStringLiteral("00:00"));
    window.set_current_file(QString());
    window.set_result_title(QString());
    window.set_result_detail(QString());
    window.set_result_kind(ResultKind::None);
    window.set_needs_reverify(false);
    // A fresh empty model and the All tab, so no findings from a previous folder remain.
    window.set_finding_rows(std::make_shared<FindingRowModel>());
    window.set_findings_filter(FindingsFilter::All);
    window.set_finding_count(0);
    window.set_missing_count(0);
    window.set_corrupted_count(0);
    window.set_untracked_count(0);
}

std::expected<QString, QString> typed_folder(const QString& typed) {
    // Example: " C:/Games/x " is tried as typed, then as "C:/Games/x"; the first one that is a
    // directory is returned as it was written.
    std::vector<QString> tried{typed};
    if (const QString trimmed = typed.trimmed(); !trimmed.isEmpty() && trimmed != typed) tried.push_back(trimmed);
    std::vector<IoResult<os::FileStatus>> found;
    for (const QString& text : tried) {
        found.push_back(os::status(path_from_text(text)));
        if (found.back() && found.back()->kind == os::FileKind::Directory) return text;
    }
    // Only the first candidate that exists decides: a baseline file gives its folder, and anything
    // else is not a folder.
    for (std::size_t i = 0; i < tried.size(); ++i) {
        if (!found[i]) continue;
        // A baseline file stands for its folder, as on the command line.
        const std::filesystem::path path = path_from_text(tried[i]);
        if (found[i]->kind == os::FileKind::Regular && is_baseline_file_name(os::to_utf8_lossy(path.filename().native())))
            return text_from_path(canonicalize_simple(folder_holding(path)));
        return std::unexpected(QStringLiteral("Not a folder: %1").arg(typed));
    }
    // A folder on the way that the user may not enter hides what lies below it.
    for (const auto& status : found)
        if (status.error().kind() == ErrorKind::PermissionDenied)
            return std::unexpected(QStringLiteral("Access denied: %1").arg(typed));
    return std::unexpected(QStringLiteral("Folder not found: %1").arg(typed));
}

std::filesystem::path folder_holding(const std::filesystem::path& file) {
    // "x.qvantis" has no parent, so it gives ".".
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool guard_folder_change(AppWindow& window) {
    // Returns false with no side effect when no operation runs.
    if (!window.get_busy()) return false;
    warning_beep();
    window.set_status_kind(StatusKind::Error);
    window.set_status_text(QStringLiteral("Cannot change folder while an operation is running. Cancel it first."));
    return true;
}

void on_browse_folder(AppWindow& window, const FolderPicker& pick_folder) {
    if (guard_folder_change(window)) return;
    // An empty picker function acts like a cancelled dialog, and nothing changes.
    std::optional<std::filesystem::path> chosen = pick_folder ? pick_folder() : std::nullopt;
    if (!chosen) return;
    const QString folder = text_from_path(canonicalize_simple(*chosen));
    apply_game_folder(window, folder);
    window.set_status_kind(StatusKind::Success);
    window.set_status_text(QStringLiteral("Loaded: %1").arg(folder));
}

}  // namespace qv
