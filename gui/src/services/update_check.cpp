/*
 * Decides whether a newer release exists and shows the result in the app window.
 * update_endpoint_from_environment builds the manifest address from the environment or the build
 * host. run_update_check turns that address into an HttpRequest, and evaluate_update_response maps
 * the answer onto up to date, failed or available. start_update_check runs the fetch through
 * run_controller and posts the outcome back through context.post. apply_update_check_result
 * applies it only if its generation is still the newest and the window still exists, and it keeps
 * the announced manifest in LatestUpdate, where on_open_download_page later reads it.
 */
#include "update_check.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdlib>

#include "json_record.h"
#include "semver.h"

namespace qv {
namespace {

bool is_host_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.';
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The name is everything before the first colon; a later colon lands in the port and fails the
// digit test, so "host:80:80" is refused.
bool is_valid_update_host(std::string_view host) {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-' || !std::all_of(name.begin(), name.end(), is_host_char)) {
        return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view port = host.substr(colon + 1);
    // The port must be one to five ASCII digits; only its length is checked, not its numeric
    // range.
    return !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<UpdateEndpoint, std::string> update_endpoint_from_environment() {
    std::string host = environment("QUORVANTIS_UPDATE_HOST");
    if (host.empty()) {
        host = BUILD_UPDATE_HOST;
    } else if (!is_valid_update_host(host)) {
        // The host goes into the address as it is; anything else could change its path.
        return std::unexpected("QUORVANTIS_UPDATE_HOST is not a host or host:port: " + host);
    }
    UpdateEndpoint endpoint;
    // The host is inserted as it stands, so only values that passed is_valid_update_host, or the
    // build host, can reach the URL.
    endpoint.url = "https://" + host + std::string(UPDATE_MANIFEST_PATH);
    endpoint.extra_ca_file = environment("QUORVANTIS_UPDATE_CA_FILE");
    return endpoint;
}

bool is_https_url(std::string_view url) { return url.starts_with("https://"); }

UpdateCheckOutcome evaluate_update_response(const std::expected<HttpResponse, std::string>& response) {
    // Checks run in this order: transport, status, UTF-8, running version, manifest shape,
    // announced version, comparison and scheme. A body that is not UTF-8 fails before its JSON is
    // read.
    if (!response) return CheckFailed{"update check request failed: " + response.error()};
    if (response->status != 200) return CheckFailed{"update endpoint returned HTTP " + std::to_string(response->status)};
    if (auto bad = json_record::utf8_error(response->body)) return CheckFailed{"update manifest was not UTF-8: " + *bad};
    const auto running = parse_semver(BUILD_VERSION);
    if (!running) return CheckFailed{"invalid built-in version: " + running.error()};
    auto manifest = parse_update_manifest(response->body);
    if (!manifest) return CheckFailed{"invalid update manifest: " + manifest.error()};
    const auto announced = parse_semver(manifest->version);
    if (!announced) return CheckFailed{"invalid version in update manifest: " + announced.error()};
    // Anything not strictly greater is up to date; e.g. "0.2.0-rc.1" ranks below "0.2.0", so it is
    // not offered.
    if (compare_semver(*announced, *running) != std::strong_ordering::greater) return UpToDate{};
    // The scheme is checked only for newer versions, so an old manifest with an http URL still
    // reads as up to date.
    if (!is_https_url(manifest->download_url)) return CheckFailed{"update download URL must use HTTPS"};
    return UpdateAvailable{std::move(*manifest)};
}

UpdateCheckOutcome run_update_check(HttpFetch& http, const std::expected<UpdateEndpoint, std::string>& endpoint,
                                    StopToken stop) {
    // A bad endpoint is reported like a failed request, and no fetch is made.
    if (!endpoint) return CheckFailed{"update check request failed: " + endpoint.error()};
    HttpRequest request;
    request.url = endpoint->url;
    request.user_agent = USER_AGENT;
    request.timeout = endpoint->timeout;
    request.max_redirects = UPDATE_MAX_REDIRECTS;
    request.extra_ca_file = endpoint->extra_ca_file;
    request.stop = std::move(stop);
    return evaluate_update_response(http.get(request));
}

void apply_update_check_result(const WeakWindow& ui, LatestUpdate& latest, const UpdateGeneration& generation,
                               std::uint64_t check_generation, bool user_requested, const UpdateCheckOutcome& outcome,
                               std::ostream& diagnostics) {
    // A stale generation is dropped before the window or latest is touched, so a slow older check
    // cannot overwrite a newer result.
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
        // A new announcement clears an earlier dismissal, so the banner shows again.
        w.set_update_dismissed(false);
        latest.manifest = m;
        if (user_requested) {
            w.set_status_kind(StatusKind::Info);
            w.set_status_text(QStringLiteral("Quorvantis v%1 is available.").arg(QString::fromStdString(m.version)));
        }
    }
}

void start_update_check(const WeakWindow& ui, const UpdateContext& context, std::uint64_t check_generation,
                        bool user_requested) {
    if (auto* window = ui.upgrade(); window && user_requested) {
        window->set_status_kind(StatusKind::Info);
        window->set_status_text(QStringLiteral("Checking for updates…"));
    }
    // deliver holds copies of the weak window and the context, and the posted closure keeps its
    // own copies of the shared pointers, so they stay valid after this function returns.
    auto deliver = [ui, context, check_generation, user_requested](UpdateCheckOutcome outcome) {
        context.post([ui, latest = context.latest, generation = context.generation, check_generation, user_requested,
                      outcome = std::move(outcome)] {
            apply_update_check_result(ui, *latest, *generation, check_generation, user_requested, outcome);
        });
    };
    auto started = run_controller().start([context, deliver](StopToken stop) {
        // This starting value is always replaced, either by the fetch's result or by the caught
        // exception.
        UpdateCheckOutcome outcome = UpToDate{};
        try {
            outcome = run_update_check(*context.http, context.endpoint, std::move(stop));
        } catch (...) {  // out of memory, say: a failed check, never the process's end
            outcome = CheckFailed{exception_error(std::current_exception()).text()};
        }
        deliver(std::move(outcome));
    });
    // If the worker could not start, the failure is delivered from this thread through the same
    // post path.
    if (!started) deliver(CheckFailed{"could not start the update check: " + started.error().text()});
}

void on_check_updates(const WeakWindow& ui, const UpdateContext& context) {
    // Bumping the generation first makes every check still in flight stale.
    start_update_check(ui, context, next_update_generation(*context.generation), true);
}

void on_update_later(AppWindow& window) {
    window.set_update_dismissed(true);
}

void on_open_download_page(AppWindow& window, LatestUpdate& latest, Opener& opener) {
    // Works on a copy, so the URL and version used below stay the same throughout the call.
    const std::optional<UpdateManifest> manifest = latest.manifest;
    if (!manifest) return;
    window.set_download_status(QStringLiteral("Opening download page…"));
    std::expected<void, std::string> opened;
    // The scheme is checked again here because latest.manifest can be set without going through
    // evaluate_update_response.
    if (!is_https_url(manifest->download_url)) {
        opened = std::unexpected(std::string("refusing to open a non-HTTPS update URL"));
    } else {
        opened = opener.open_url(manifest->download_url);
    }
    // Cleared on both success and failure, so download_status always changes twice.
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
