#include "src/operations.h"

#include <array>
#include <charconv>

#include "core/scan.h"
#include "src/baseline.h"
#include "src/findings_rows.h"
#include "src/folder_selection.h"
#include "src/run_controller.h"
#include "src/worker.h"

namespace qv {
namespace {

QString fixed1(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return ec == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QString();
}

ResultKind result_kind_of(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass: return ResultKind::Pass;
        case Verdict::Warning: return ResultKind::Warning;
        case Verdict::Fail: break;
    }
    return ResultKind::Fail;
}

void busy_start(AppWindow& window) {
    window.set_busy(true);
    window.set_progress(0.0f);
    window.set_status_text(QString());
    window.set_status_kind(StatusKind::None);
}

void apply_outcome(const OperationOutcome& outcome, OperationMode mode, const WeakWindow& ui,
                   const std::shared_ptr<AppState>& state, const QString& folder) {
    switch (mode) {
        case OperationMode::Verify: apply_verify_result(outcome, ui, state); return;
        case OperationMode::Create: apply_create_result(outcome, ui, folder); return;
        case OperationMode::Update: apply_update_baseline_result(outcome, ui, state, folder); return;
    }
}

// Starts the worker, shows the window busy, then makes the run's stop source
// the one Cancel addresses. The busy look (progress panel, Cancel) is built after the
// thread is off, so the run never waits for the window; whatever the worker
// posts is applied after this handler returns, so the order on screen is the
// same. A thread that cannot be made ends the operation at once with its error
// outcome, so the window is never left busy without a run.
void launch(AppWindow& window, const std::shared_ptr<AppState>& state, OperationMode mode, const QString& folder,
            std::string game_name, void (*show_busy)(AppWindow&)) {
    OperationRequest request{path_from_text(folder), std::move(game_name), WeakWindow(window), {}, mode,
                             WeakWindow(window), mode == OperationMode::Create ? nullptr : state,
                             mode == OperationMode::Verify ? QString() : folder};
    auto started = run_controller().start([request = std::move(request)](StopToken stop) mutable {
        request.stop = std::move(stop);
        run_folder_operation(std::move(request));
    });
    show_busy(window);
    state->cancel = started ? *started : StopSource(NO_STOP_STATE);
    if (!started) apply_outcome(failed(mode, RunError::reading(started.error())), mode, WeakWindow(window), state, folder);
}

template <class Alternative>
const Alternative* as(const OperationOutcome& outcome) {
    return std::get_if<Alternative>(&outcome);
}

#ifdef _WIN32
// How much of a Windows path (with '/' separators) is its root, which is no
// folder's name: a drive ("G:"), a share ("//server/share"), or either behind
// "//?/" or "//./" ("//?/G:", "//?/UNC/server/share", "//./device").
qsizetype windows_root_length(const QString& text) {
    const auto drive_at = [&](qsizetype at) {
        if (text.size() < at + 2 || text[at + 1] != QLatin1Char(':')) return false;
        const char16_t letter = text[at].unicode();
        return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
    };
    // The end of `parts` more components from `at`, with the separator after them.
    const auto past = [&](qsizetype at, int parts) {
        for (int i = 0; i < parts && at < text.size(); ++i) {
            const qsizetype separator = text.indexOf(QLatin1Char('/'), at);
            at = separator < 0 ? text.size() : separator + 1;
        }
        return at;
    };
    if (text.startsWith(QLatin1String("//?/")) || text.startsWith(QLatin1String("//./"))) {
        if (drive_at(4)) return 6;
        if (text.mid(4, 4).compare(QLatin1String("UNC/"), Qt::CaseInsensitive) == 0) return past(8, 2);
        return past(4, 1);
    }
    if (text.startsWith(QLatin1String("//"))) return past(2, 2);
    return drive_at(0) ? 2 : 0;
}
#endif

}  // namespace

QString ignore_file_note(const IgnoreFileNote& note) {
    // Lines of the ignore file that a run could not apply are never passed over in silence.
    if (note.too_large)
        return QStringLiteral(".quorvantisignore is larger than %1 MiB: none of its lines were applied.")
            .arg(IGNORE_FILE_MAX_BYTES / (1024 * 1024));
    if (note.unapplied_lines == 0) return QString();
    return note.unapplied_lines == 1
               ? QStringLiteral("1 line of .quorvantisignore was not applied; the Ignore List marks it.")
               : QStringLiteral("%1 lines of .quorvantisignore were not applied; the Ignore List marks them.")
                     .arg(note.unapplied_lines);
}

void set_status(AppWindow& window, StatusKind kind, const QString& text) {
    window.set_status_kind(kind);
    window.set_status_text(text);
}

std::string game_name_for(const QString& folder) {
    // The last path component: "." parts are skipped; "..", or no component at all, gives the default.
    QString text = folder;
#ifdef _WIN32
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    text.remove(0, windows_root_length(text));
#endif
    const auto parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (*it == QLatin1String(".")) continue;
        if (*it == QLatin1String("..")) break;
        return it->toStdString();
    }
    return "Game";
}

void start_verify(AppWindow& window, const std::shared_ptr<AppState>& state, const QString& folder) {
    std::string name = game_name_for(folder);
    launch(window, state, OperationMode::Verify, folder, std::move(name), busy_start);
}

void on_main_action(AppWindow& window, const std::shared_ptr<AppState>& state) {
    // Its button is disabled while a run is busy; a press that comes all the same starts nothing.
    if (window.get_busy()) return;
    const auto now = state->clock();
    if (state->main_action_changed && now - *state->main_action_changed < MAIN_ACTION_HOLD) return;
    const QString text = window.get_folder_path();
    if (text.trimmed().isEmpty()) return;
    // Nothing is attempted on a path that names no folder.
    const auto chosen = typed_folder(text);
    if (!chosen) {
        set_status(window, StatusKind::Error, chosen.error());
        return;
    }
    const QString& folder = *chosen;
    // What the user pressed is what the button said.
    const bool pressed_verify = window.get_main_action_label() == QLatin1String(kVerifyLabel);
    if (text != window.applied_folder()) {
        // A typed path is applied first, as Browse would; what the status said was of the folder before.
        apply_game_folder(window, folder);
        set_status(window, StatusKind::None, QString());
    } else if (!window.get_has_baseline()) {
        // Another copy of the program may have made a baseline since the folder was shown.
        if (FolderSummary summary = probe_baseline(folder); summary.has_baseline) {
            show_found_baseline(window, folder, summary);
            state->main_action_changed = now;
            return;
        }
    }
    if (window.get_has_baseline() != pressed_verify) {
        // The folder now calls for the other action: the press starts nothing and
        // the button says what the next one will do. So a press of "Verify Game"
        // never writes a baseline, and one of "Create Baseline" never verifies.
        window.set_main_action_label(main_action_label_for(window.get_has_baseline()));
        state->main_action_changed = now;
        return;
    }
    if (pressed_verify) {
        start_verify(window, state, folder);
        return;
    }
    std::string name = game_name_for(folder);
    launch(window, state, OperationMode::Create, folder, std::move(name), busy_start);
}

void on_update_baseline(AppWindow& window, const std::shared_ptr<AppState>& state) {
    if (window.get_busy() || window.get_preview_loading()) return;
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    window.set_update_dialog_open(false);
    launch(window, state, OperationMode::Update, folder, "Game", [](AppWindow& w) {
        w.set_busy(true);
        w.set_progress(0.0f);
        set_status(w, StatusKind::Info, QStringLiteral("Updating baseline..."));
    });
}

void on_cancel(AppState& state) { state.cancel.request_stop(); }

void post_worker_result(OperationOutcome outcome, OperationMode mode, WeakWindow ui, std::shared_ptr<AppState> state,
                        QString folder) {
    post_to_ui([outcome = std::move(outcome), mode, ui = std::move(ui), state = std::move(state),
                folder = std::move(folder)] { apply_outcome(outcome, mode, ui, state, folder); });
}

void apply_verify_result(const OperationOutcome& outcome, const WeakWindow& ui,
                         const std::shared_ptr<AppState>& state) {
    AppWindow* window = ui.upgrade();
    if (window == nullptr) return;
    window->set_busy(false);

    if (const auto* verified = as<Verified>(outcome)) {
        if (!verified->result) {
            const QString message = QStringLiteral("Verification error: %1").arg(to_qstring(verified->result.error().text()));
            set_status(*window, StatusKind::Error, message);
            window->set_result_title(message);
            window->set_result_kind(ResultKind::Fail);
            return;
        }
        const VerifyReport& report = *verified->result;
        const auto n = report.findings.size();
        const auto c = report.files_checked;
        window->set_result_title(to_qstring(verdict_title(report.verdict)));
        if (n > 0 && c > 0)
            window->set_result_detail(QStringLiteral("%1 of %2 files need attention").arg(n).arg(c));
        else if (n > 0)
            window->set_result_detail(QStringLiteral("%1 files need attention").arg(n));
        else
            window->set_result_detail(QStringLiteral("All %1 files match the baseline").arg(c));
        window->set_result_kind(result_kind_of(report.verdict));
        window->set_needs_reverify(false);
        window->set_finding_rows(build_findings_model(report.findings, window->get_findings_filter()));

        std::array<int, 4> counts{};
        for (const Finding& f : report.findings) ++counts[static_cast<std::size_t>(f.kind)];
        window->set_finding_count(static_cast<int>(n));
        window->set_missing_count(counts[0]);
        window->set_corrupted_count(counts[1] + counts[2]);
        window->set_untracked_count(counts[3]);
        if (const QString note = ignore_file_note(verified->ignore_file); !note.isEmpty())
            set_status(*window, StatusKind::Warning, note);
        else
            set_status(*window, StatusKind::None, QString());

        state->findings = report.findings;
        state->last_report = report;
        return;
    }
    if (as<Cancelled>(outcome)) set_status(*window, StatusKind::Warning, QStringLiteral("Operation cancelled by user"));
}

void apply_create_result(const OperationOutcome& outcome, const WeakWindow& ui, const QString& folder) {
    AppWindow* window = ui.upgrade();
    if (window == nullptr) return;
    window->set_busy(false);

    if (const auto* created = as<Created>(outcome)) {
        if (!created->result) {
            report_save_failure(*window, "Save", created->result.error());
            return;
        }
        const QString created_text = QStringLiteral("Baseline created successfully!");
        if (const QString note = ignore_file_note(created->ignore_file); !note.isEmpty())
            set_status(*window, StatusKind::Warning, created_text + QLatin1Char(' ') + note);
        else
            set_status(*window, StatusKind::Success, created_text);
        // The manifest just saved is the one on disk: no need to read it back.
        show_folder_summary(*window, folder, certified_summary(*created->result));
        window->set_main_action_label(QLatin1String(kVerifyLabel));
        reset_progress_view(*window);
        return;
    }
    if (as<BaselineFound>(outcome)) show_found_baseline(*window, folder, probe_baseline(folder));
    if (as<Cancelled>(outcome)) set_status(*window, StatusKind::Warning, QStringLiteral("Operation cancelled by user"));
}

void show_found_baseline(AppWindow& window, const QString& folder, const FolderSummary& summary) {
    apply_game_folder(window, folder, summary);
    set_status(window, StatusKind::Warning, QStringLiteral("A baseline already exists for this folder; it was not replaced."));
}

void apply_update_baseline_result(const OperationOutcome& outcome, const WeakWindow& ui,
                                  const std::shared_ptr<AppState>& state, const QString& folder) {
    AppWindow* window = ui.upgrade();
    if (window == nullptr) return;

    if (const auto* updated = as<Updated>(outcome)) {
        if (!updated->result) {
            window->set_busy(false);
            report_save_failure(*window, "Update", updated->result.error());
            return;
        }
        // Busy passes straight on to the verify of the new baseline.
        show_folder_summary(*window, folder, probe_baseline(folder));
        window->set_main_action_label(QLatin1String(kVerifyLabel));
        start_verify(*window, state, folder);
        return;
    }
    window->set_busy(false);
    if (as<Cancelled>(outcome)) set_status(*window, StatusKind::Warning, QStringLiteral("Update cancelled"));
}

void report_save_failure(AppWindow& window, std::string_view verb, const RunError& error) {
    const bool permission = error.write_refused();
    const QString v = to_qstring(verb);
    window.set_baseline_summary(permission ? QStringLiteral("%1 Failed: Write permission denied").arg(v)
                                           : QStringLiteral("%1 Failed: I/O Error").arg(v));
    window.set_baseline_state(BaselineState::SaveFailed);
    window.set_status_kind(StatusKind::Error);
    window.set_status_text(
        permission
            ? QStringLiteral(
                  "Failed to %1 baseline (.qvantis). Ensure the folder is not read-only and run as Administrator.")
                  .arg(v)
            : QStringLiteral("Failed to %1 baseline (.qvantis). Details: %2").arg(v, to_qstring(error.text())));
    window.set_result_title(QStringLiteral("%1 Failed — baseline unchanged").arg(v));
    window.set_result_kind(ResultKind::Fail);
}

float progress_percent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0.0f;
    return static_cast<float>(done) / static_cast<float>(total) * 100.0f;
}

QString progress_label(std::uint64_t done, std::uint64_t total) {
    return QStringLiteral("%1 / %2 files (%3%)").arg(done).arg(total).arg(fixed1(progress_percent(done, total)));
}

QString rate_label(double rate_mb_s) { return QStringLiteral("%1 MB/s").arg(fixed1(rate_mb_s)); }

QString elapsed_label(std::uint64_t elapsed_secs) {
    return QStringLiteral("%1:%2")
        .arg(elapsed_secs / 60, 2, 10, QLatin1Char('0'))
        .arg(elapsed_secs % 60, 2, 10, QLatin1Char('0'));
}

void apply_progress(const ProgressTick& tick) {
    AppWindow* window = tick.ui.upgrade();
    if (window == nullptr) return;
    window->set_progress(progress_percent(tick.done, tick.total));
    window->set_progress_text(progress_label(tick.done, tick.total));
    window->set_rate_text(rate_label(tick.rate_mb_s));
    window->set_elapsed_text(elapsed_label(tick.elapsed_secs));
    window->set_current_file(to_qstring(tick.current_path));
}

void apply_progress_counts(const ProgressCounts& counts) {
    AppWindow* window = counts.ui.upgrade();
    if (window == nullptr) return;
    window->set_progress(progress_percent(counts.done, counts.total));
    window->set_progress_text(progress_label(counts.done, counts.total));
}

}  // namespace qv
