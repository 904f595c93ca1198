#pragma once
// The UI-thread side of the create, verify and update runs: starting them,
// showing their progress and applying their outcomes to the window.
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "src/app_state.h"
#include "src/baseline.h"

namespace qv {

// Starts a verify of `folder`. Callers decide whether one may start.
void start_verify(AppWindow& window, const std::shared_ptr<AppState>& state, const QString& folder);

// A press of the main action this soon after the press that changed what it
// does is not taken: it is the second half of a double-click, not a choice of
// the action the button has just come to show.
inline constexpr std::chrono::milliseconds MAIN_ACTION_HOLD{1000};

// Handlers of `main_action` (verify or create), `update_baseline` and `cancel`.
void on_main_action(AppWindow& window, const std::shared_ptr<AppState>& state);
void on_update_baseline(AppWindow& window, const std::shared_ptr<AppState>& state);
void on_cancel(AppState& state);

// Worker side: hands a run's outcome to the UI thread (dropped without an application).
void post_worker_result(OperationOutcome outcome, OperationMode mode, WeakWindow ui,
                        std::shared_ptr<AppState> state, QString folder);

// UI thread; each does nothing when `ui` cannot be upgraded.
void apply_verify_result(const OperationOutcome& outcome, const WeakWindow& ui,
                         const std::shared_ptr<AppState>& state);
void apply_create_result(const OperationOutcome& outcome, const WeakWindow& ui, const QString& folder);
void apply_update_baseline_result(const OperationOutcome& outcome, const WeakWindow& ui,
                                  const std::shared_ptr<AppState>& state, const QString& folder);
void apply_progress(const ProgressTick& tick);
void apply_progress_counts(const ProgressCounts& counts);

// What the status says after a run of the ignore file's lines that it could
// not apply, or of a file too large to read; empty when every line applied.
QString ignore_file_note(const IgnoreFileNote& note);

// The status line: its kind and its text.
void set_status(AppWindow& window, StatusKind kind, const QString& text);

// A create found a baseline that loads where it was to write one: the folder
// is shown afresh, as Browse would show it, and the status says so.
void show_found_baseline(AppWindow& window, const QString& folder, const FolderSummary& summary);

// `verb` is "Save" (create) or "Update".
void report_save_failure(AppWindow& window, std::string_view verb, const RunError& error);

// Texts of the progress panel.
float progress_percent(std::uint64_t done, std::uint64_t total);
QString progress_label(std::uint64_t done, std::uint64_t total);
QString rate_label(double rate_mb_s);
QString elapsed_label(std::uint64_t elapsed_secs);

// The last component of the folder text, or "Game" when there is none.
std::string game_name_for(const QString& folder);

}  // namespace qv
