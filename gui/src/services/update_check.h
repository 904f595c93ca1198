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
#include "update_manifest.h"

namespace qv {

// The running version is BUILD_VERSION, the project version of the build.
inline constexpr std::string_view USER_AGENT = BUILD_USER_AGENT;
inline constexpr std::string_view UPDATE_MANIFEST_PATH = "/releases/update.json";
inline constexpr std::chrono::seconds UPDATE_TIMEOUT{10};
inline constexpr long UPDATE_MAX_REDIRECTS = 100;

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

// The check's tests on the answer of the request, in order; no I/O.
UpdateCheckOutcome evaluate_update_response(const std::expected<HttpResponse, std::string>& response);
// The request and the tests (the body of the check thread); `stop` abandons the request.
UpdateCheckOutcome run_update_check(HttpFetch& http, const std::expected<UpdateEndpoint, std::string>& endpoint,
                                    StopToken stop = {});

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
void apply_update_check_result(const WeakWindow& ui, LatestUpdate& latest, const UpdateGeneration& generation,
                               std::uint64_t check_generation, bool user_requested, const UpdateCheckOutcome& outcome,
                               std::ostream& diagnostics = std::cerr);

// Starts a check numbered `check_generation` on a thread of its own and returns at once.
void start_update_check(const WeakWindow& ui, const UpdateContext& context, std::uint64_t check_generation,
                        bool user_requested);

// Handler of `check_updates`: always takes a new number and starts a check;
// the window decides only whether "checking" is shown.
void on_check_updates(const WeakWindow& ui, const UpdateContext& context);

// Handler of `update_later`.
void on_update_later(AppWindow& window);

// Handler of `open_download_page`: opens the announced page, https addresses only.
void on_open_download_page(AppWindow& window, LatestUpdate& latest, Opener& opener);

}  // namespace qv
