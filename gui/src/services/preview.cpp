/*
 * Runs the Update Baseline preview. The handler opens the dialog in its loading state with the
 * counts reset, then starts a worker through the run controller. The worker loads the folder's
 * baseline, compares the folder with it and posts the result to the UI thread. There,
 * apply_compare_result either shows the error and closes the dialog, fills the counts and the
 * named critical paths, or starts a verify when nothing changed. The window is reached only
 * through WeakWindow, so a result that arrives after the window is gone is dropped. The close
 * handler ignores requests while loading.
 */
#include "preview.h"

#include <QStringList>

#include <algorithm>

#include "src/baseline.h"
#include "src/operations.h"
#include "src/run_controller.h"
#include "src/worker.h"

namespace qv {
namespace {

// Number of missing critical paths named in the dialog; the others are only counted.
constexpr std::size_t SHOWN_CRITICAL_EXAMPLES = 3;

// What the comparison throws (out of memory, say) is its error too.
CompareResult compare_folder(const std::filesystem::path& folder, const StopToken& stop) {
    // Turning any exception into error text keeps it inside the worker, and the dialog gets an
    // error to show instead of staying in loading.
    try {
        auto manifest = load_baseline(folder, stop);
        if (!manifest) return std::unexpected("Failed to load baseline: " + manifest.error().text());
        auto diff = quick_compare(folder, *manifest, stop);
        if (!diff) return std::unexpected("Cannot compare with the baseline: " + diff.error().text());
        return std::move(*diff);
    } catch (...) {
        return std::unexpected("Cannot compare with the baseline: " + exception_error(std::current_exception()).text());
    }
}

}  // namespace

QString critical_examples(const std::vector<std::string>& missing_critical) {
    QStringList shown;
    // Example: paths a to e give "a, b, c, and 2 more"; three or fewer give only the joined list,
    // and none gives an empty string.
    for (std::size_t i = 0; i < std::min(missing_critical.size(), SHOWN_CRITICAL_EXAMPLES); ++i)
        shown.append(to_qstring(missing_critical[i]));
    const QString joined = shown.join(QStringLiteral(", "));
    if (missing_critical.size() <= SHOWN_CRITICAL_EXAMPLES) return joined;
    return QStringLiteral("%1, and %2 more").arg(joined).arg(missing_critical.size() - SHOWN_CRITICAL_EXAMPLES);
}

void on_prepare_update_baseline(AppWindow& window, const std::shared_ptr<AppState>& state) {
    if (window.get_busy()) return;
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;

    // The counts are zeroed before the worker starts, so the loading dialog does not show numbers
    // from an earlier preview.
    window.set_update_dialog_open(true);
    window.set_preview_loading(true);
    window.set_preview_added(0);
    window.set_preview_modified(0);
    window.set_preview_missing(0);
    window.set_preview_missing_critical(0);
    window.set_preview_critical_examples(QString());

    const WeakWindow ui(window);
    // The folder is captured by value both as a path and as text, so a later edit of the folder
    // field does not change what is compared or what a verify would target.
    auto started = run_controller().start([path = path_from_text(folder), folder, ui, state](StopToken stop) {
        compare_with_baseline(path, folder, ui, state, stop);
    });
    // Without a thread there is no comparison: the dialog must not stay loading.
    if (!started)
        apply_compare_result(folder, std::unexpected("Cannot compare with the baseline: " + started.error().text()), ui,
                             state);
}

void compare_with_baseline(const std::filesystem::path& folder, const QString& folder_text, const WeakWindow& ui,
                           const std::shared_ptr<AppState>& state, const StopToken& stop) {
    CompareResult result = compare_folder(folder, stop);
    if (stop.stop_requested()) return;  // the window is closing: nobody waits for the counts
    // The result is moved into the posted task; the window is touched only on the UI thread.
    post_to_ui([folder_text, result = std::move(result), ui, state] {
        apply_compare_result(folder_text, result, ui, state);
    });
}

void apply_compare_result(const QString& folder_text, const CompareResult& result, const WeakWindow& ui,
                          const std::shared_ptr<AppState>& state) {
    // The window may have closed while the comparison ran; then nothing is shown.
    AppWindow* window = ui.upgrade();
    if (window == nullptr) return;
    if (!result) {
        window->set_update_dialog_open(false);
        window->set_preview_loading(false);
        window->set_status_kind(StatusKind::Error);
        window->set_status_text(to_qstring(result.error()));
        return;
    }
    const BaselineDiff& diff = *result;
    window->set_preview_added(static_cast<int>(diff.added.size()));
    window->set_preview_modified(static_cast<int>(diff.modified.size()));
    window->set_preview_missing(static_cast<int>(diff.missing.size()));
    window->set_preview_missing_critical(static_cast<int>(diff.missing_critical.size()));
    window->set_preview_critical_examples(critical_examples(diff.missing_critical));
    window->set_preview_loading(false);

    // With nothing added, modified or missing there is nothing to re-certify.
    if (diff.added.empty() && diff.modified.empty() && diff.missing.empty()) {
        window->set_update_dialog_open(false);
        start_verify(*window, state, folder_text);
        // Starting a run clears the status line, so the note goes up after the
        // start; a verify that could not start has already reported its error.
        if (window->get_busy()) {
            window->set_status_kind(StatusKind::Info);
            window->set_status_text(QStringLiteral("No changes since the baseline. Verifying instead..."));
        }
        return;
    }
    // The counts leave out what the ignore file would have, had it all applied.
    if (const QString note = ignore_file_note(diff.ignore_file); !note.isEmpty())
        set_status(*window, StatusKind::Warning, note);
}

void on_close_update_baseline(AppWindow& window) {
    if (!window.get_preview_loading()) window.set_update_dialog_open(false);
}

}  // namespace qv
