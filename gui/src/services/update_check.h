#pragma once
// Learning from the update server whether a newer version exists, and the
// update banner's handlers. A check runs on a thread of the RunController and
// posts its outcome to the UI thread; only the most recently started check's
// outcome is applied.
#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/build_config.h"
#include "platform/http_fetch.h"
#include "platform/opener.h"
#include "src/app_state.h"
#include "src/run_controller.h"
#include "ui/window_states.h"

namespace qv {

// The running version is BUILD_VERSION, the project version of the build.
inline constexpr std::string_view USER_AGENT = BUILD_USER_AGENT;
inline constexpr std::string_view UPDATE_MANIFEST_PATH = "/releases/update.json";
inline constexpr std::chrono::seconds UPDATE_TIMEOUT{10};
inline constexpr long UPDATE_MAX_REDIRECTS = 100;

struct UpdateManifest {
    std::string version;
    std::string download_url;
    std::string release_notes;
    bool operator==(const UpdateManifest&) const = default;
};

// The update currently announced; UI thread only.
struct LatestUpdate {
    std::optional<UpdateManifest> manifest;
};

// Starting a check increments it; an outcome counts only while it still holds that check's number.
using UpdateGeneration = std::atomic<std::uint64_t>;

struct UpToDate {};
struct CheckFailed {
    std::string error;
};
struct UpdateAvailable {
    UpdateManifest manifest;
};
using UpdateCheckOutcome = std::variant<UpToDate, CheckFailed, UpdateAvailable>;

// Where and how a check asks.
struct UpdateEndpoint {
    std::string url;
    std::string extra_ca_file;                     // PEM roots trusted besides the system's
    std::chrono::milliseconds timeout = UPDATE_TIMEOUT;
};

// "https://" + host + UPDATE_MANIFEST_PATH. The host is the build setting, or
// QUORVANTIS_UPDATE_HOST when set and not empty; QUORVANTIS_UPDATE_CA_FILE adds
// trusted roots. The error names a QUORVANTIS_UPDATE_HOST that is no host[:port].
std::expected<UpdateEndpoint, std::string> update_endpoint_from_environment();
// True for a host name or IPv4 address, optionally followed by ":" and a port number.
bool is_valid_update_host(std::string_view host);

// True when `url` begins with exactly "https://".
bool is_https_url(std::string_view url);

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view body);

// The check's tests on the answer of the request, in order; no I/O.
UpdateCheckOutcome evaluate_update_response(const std::expected<HttpResponse, std::string>& response);
// The request and the tests (the body of the check thread); `stop` abandons the request.
UpdateCheckOutcome run_update_check(HttpFetch& http, const std::expected<UpdateEndpoint, std::string>& endpoint,
                                    std::stop_token stop = {});

// Everything a check needs besides the window. Copies share the state.
struct UpdateContext {
    std::shared_ptr<LatestUpdate> latest;
    std::shared_ptr<UpdateGeneration> generation;
    std::shared_ptr<HttpFetch> http;
    std::expected<UpdateEndpoint, std::string> endpoint;
    std::function<void(std::function<void()>)> post = post_to_ui;
};

inline std::uint64_t next_update_generation(UpdateGeneration& generation) { return generation.fetch_add(1) + 1; }

// The window handles below are weak: `ui.upgrade()` gives the window, or null
// when it is gone or the caller is not on the thread that made the handle.

// Applies one check's outcome on the UI thread. Does nothing when a newer
// check has started or the window cannot be reached. A failed silent check is one line on `diagnostics`.
template <class WeakRef>
void apply_update_check_result(const WeakRef& ui, LatestUpdate& latest, const UpdateGeneration& generation,
                               std::uint64_t check_generation, bool user_requested, const UpdateCheckOutcome& outcome,
                               std::ostream& diagnostics = std::cerr) {
    if (generation.load() != check_generation) return;
    auto* window = ui.upgrade();
    if (!window) return;
    auto& w = *window;
    if (std::holds_alternative<UpToDate>(outcome)) {
        w.set_update_version(QString());
        w.set_update_notes(QString());
        latest.manifest.reset();
        if (user_requested) {
            w.set_status_kind(StatusKind::Success);
            w.set_status_text(QStringLiteral("You're up to date."));
        }
    } else if (auto* failed = std::get_if<CheckFailed>(&outcome)) {
        if (user_requested) {
            w.set_status_kind(StatusKind::Warning);
            w.set_status_text(QStringLiteral("Could not check for updates: %1").arg(QString::fromStdString(failed->error)));
        } else {
            diagnostics << "Quorvantis update check: " << failed->error << '\n';
        }
    } else if (auto* available = std::get_if<UpdateAvailable>(&outcome)) {
        const UpdateManifest& m = available->manifest;
        w.set_update_version(QString::fromStdString(m.version));
        w.set_update_notes(QString::fromStdString(m.release_notes));
        w.set_update_dismissed(false);
        latest.manifest = m;
        if (user_requested) {
            w.set_status_kind(StatusKind::Info);
            w.set_status_text(QStringLiteral("Quorvantis v%1 is available.").arg(QString::fromStdString(m.version)));
        }
    }
}

// Starts a check numbered `check_generation` on a thread of its own and returns at once.
template <class WeakRef>
void start_update_check(const WeakRef& ui, const UpdateContext& context, std::uint64_t check_generation,
                        bool user_requested) {
    if (auto* window = ui.upgrade(); window && user_requested) {
        window->set_status_kind(StatusKind::Info);
        window->set_status_text(QStringLiteral("Checking for updates…"));
    }
    auto deliver = [ui, context, check_generation, user_requested](UpdateCheckOutcome outcome) {
        context.post([ui, latest = context.latest, generation = context.generation, check_generation, user_requested,
                      outcome = std::move(outcome)] {
            apply_update_check_result(ui, *latest, *generation, check_generation, user_requested, outcome);
        });
    };
    auto started = run_controller().start([context, deliver](std::stop_token stop) {
        deliver(run_update_check(*context.http, context.endpoint, std::move(stop)));
    });
    if (!started) deliver(CheckFailed{"could not start the update check: " + started.error().text()});
}

// Handler of `check_updates`: always takes a new number and starts a check;
// the window decides only whether "checking" is shown.
template <class WeakRef>
void on_check_updates(const WeakRef& ui, const UpdateContext& context) {
    start_update_check(ui, context, next_update_generation(*context.generation), true);
}

// Handler of `update_later`.
template <class Window>
void on_update_later(Window& window) {
    window.set_update_dismissed(true);
}

// Handler of `open_download_page`: opens the announced page, https addresses only.
template <class Window>
void on_open_download_page(Window& window, LatestUpdate& latest, Opener& opener) {
    const std::optional<UpdateManifest> manifest = latest.manifest;
    if (!manifest) return;
    window.set_download_status(QStringLiteral("Opening download page…"));
    std::expected<void, std::string> opened;
    if (!is_https_url(manifest->download_url)) {
        opened = std::unexpected(std::string("refusing to open a non-HTTPS update URL"));
    } else {
        opened = opener.open_url(QString::fromStdString(manifest->download_url));
    }
    window.set_download_status(QString());
    if (opened) {
        window.set_update_dismissed(true);
        window.set_status_kind(StatusKind::Info);
        window.set_status_text(
            QStringLiteral("Opened the v%1 download page in your browser.").arg(QString::fromStdString(manifest->version)));
    } else {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Could not open update page: %1").arg(QString::fromStdString(opened.error())));
    }
}

}  // namespace qv
