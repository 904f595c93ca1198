#pragma once
// The controller's shared state and the records that travel between the
// worker threads and the UI thread.
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/manifest.h"
#include "core/scan.h"
#include "core/stop.h"
#include "platform/build_config.h"
#include "ui/app_window.h"

namespace qv {

inline constexpr std::string_view APP_VERSION = BUILD_VERSION;

// A weak handle to the window plus the thread that made it (the UI thread).
// It never keeps the window alive; upgrading succeeds only on that thread
// while the window exists, so a closure that runs late or elsewhere does nothing.
class WeakWindow {
public:
    WeakWindow() = default;
    explicit WeakWindow(AppWindow& window) : window_(&window), thread_id_(std::this_thread::get_id()) {}

    AppWindow* upgrade() const {
        if (std::this_thread::get_id() != thread_id_) return nullptr;
        return window_.data();
    }

private:
    QPointer<AppWindow> window_;
    std::thread::id thread_id_;
};

enum class FindingKind : std::uint8_t { Missing = 0, SizeMismatch = 1, HashMismatch = 2, Untracked = 3 };

inline constexpr std::string_view HINT_QUARANTINED = "Likely quarantined by Windows Defender or antivirus";
inline constexpr std::string_view HINT_TRUNCATED = "File size altered or truncated";
inline constexpr std::string_view HINT_CORRUPTED = "Content corrupted or modified";
inline constexpr std::string_view HINT_UNTRACKED_MOD = "Untracked mod or injected library (game may remain bootable)";

struct Finding {
    FindingKind kind = FindingKind::Missing;
    std::uint64_t disk_size = 0;      // SizeMismatch only
    std::uint64_t baseline_size = 0;  // SizeMismatch only
    std::string path;                 // record path
    std::optional<std::string> hint;

    bool operator==(const Finding&) const = default;
};

enum class Verdict : std::uint8_t { Pass = 0, Warning = 1, Fail = 2 };

struct VerifyReport {
    std::vector<Finding> findings;
    std::uint64_t files_checked = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t elapsed_ms = 0;
    Verdict verdict = Verdict::Pass;
};

std::string_view kind_label(FindingKind kind);
std::string_view verdict_title(Verdict verdict);
std::string_view verdict_name(Verdict verdict);
// The hint a finding of `kind` at `path` carries, if any.
std::optional<std::string> hint_for(FindingKind kind, std::string_view path);
Verdict decide_verdict(const std::vector<Finding>& findings);

// Shared by every handler that needs it; UI thread only.
struct AppState {
    std::vector<Finding> findings;            // of the last successful verify
    std::optional<VerifyReport> last_report;  // of the last successful verify
    StopSource cancel{NO_STOP_STATE};  // stops the run started last
    // When a press of the main action last changed what the next press does
    // (it applied a typed folder), by `clock`.
    std::optional<std::chrono::steady_clock::time_point> main_action_changed;
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};

enum class OperationMode : std::uint8_t { Verify = 0, Create = 1, Update = 2 };

// Why a run ended without its result: core's error, whose text already holds
// the run's context ("Failed to save baseline: ...", the file it was reading),
// and whether the run was writing. Only a refused write reads to the user as a
// permission problem; a game file that cannot be read is an I/O error.
struct RunError {
    IoError io;
    bool writing = false;

    static RunError reading(IoError error) { return {std::move(error), false}; }
    static RunError written(IoError error) { return {std::move(error), true}; }

    const std::string& text() const { return io.text(); }
    // A write the system refused: no permission, or a read-only file system.
    bool write_refused() const;
};

// The one message a create, verify or update run ends with. Each alternative
// carries its result or the error to show; a verify or create also what it
// found of the ignore file.
struct Verified {
    std::expected<VerifyReport, RunError> result;
    IgnoreFileNote ignore_file = {};
};
struct Created {
    std::expected<Manifest, RunError> result;
    IgnoreFileNote ignore_file = {};
};
struct Updated {
    std::expected<VerifyReport, RunError> result;
};
struct Cancelled {};
// A create that found a baseline that loads where it was to write its own:
// nothing was written.
struct BaselineFound {};
using OperationOutcome = std::variant<Verified, Created, Updated, Cancelled, BaselineFound>;

struct ProgressTick {
    std::string current_path;
    WeakWindow ui;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double rate_mb_s = 0;
    std::uint64_t elapsed_secs = 0;
};

struct ProgressCounts {
    WeakWindow ui;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Queues `closure` on the UI event loop. Without an application object the
// closure is dropped (and false returned); nobody else is told.
bool post_to_ui(std::function<void()> closure);

// Text <-> path at the window boundary: the window holds text, the file
// system wants native paths. Invalid sequences become U+FFFD on the way out.
std::filesystem::path path_from_text(const QString& text);
QString text_from_path(const std::filesystem::path& path);
inline QString to_qstring(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace qv
