#include "update_check.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdlib>

#include "json_record.h"
#include "semver.h"

namespace qv {
namespace {

constexpr json_record::Field MANIFEST_FIELDS[] = {
    {"version", json_record::FieldType::String, true},
    {"download_url", json_record::FieldType::String, true},
    {"release_notes", json_record::FieldType::String, false},
};
constexpr json_record::Record MANIFEST_RECORD{"UpdateManifest", MANIFEST_FIELDS};

bool is_host_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.';
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool is_valid_update_host(std::string_view host) {
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    if (name.empty() || name.front() == '.' || name.front() == '-' || !std::all_of(name.begin(), name.end(), is_host_char)) {
        return false;
    }
    if (colon == std::string_view::npos) return true;
    const std::string_view port = host.substr(colon + 1);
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
    endpoint.url = "https://" + host + std::string(UPDATE_MANIFEST_PATH);
    endpoint.extra_ca_file = environment("QUORVANTIS_UPDATE_CA_FILE");
    return endpoint;
}

bool is_https_url(std::string_view url) { return url.starts_with("https://"); }

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view body) {
    auto values = json_record::read(body, MANIFEST_RECORD);
    if (!values) return std::unexpected(values.error());
    UpdateManifest m;
    m.version = std::get<std::string>((*values)[0]);
    m.download_url = std::get<std::string>((*values)[1]);
    if (auto* notes = std::get_if<std::string>(&(*values)[2])) m.release_notes = *notes;
    return m;
}

UpdateCheckOutcome evaluate_update_response(const std::expected<HttpResponse, std::string>& response) {
    if (!response) return CheckFailed{"update check request failed: " + response.error()};
    if (response->status != 200) return CheckFailed{"update endpoint returned HTTP " + std::to_string(response->status)};
    if (auto bad = json_record::utf8_error(response->body)) return CheckFailed{"update manifest was not UTF-8: " + *bad};
    const auto running = parse_semver(BUILD_VERSION);
    if (!running) return CheckFailed{"invalid built-in version: " + running.error()};
    auto manifest = parse_update_manifest(response->body);
    if (!manifest) return CheckFailed{"invalid update manifest: " + manifest.error()};
    const auto announced = parse_semver(manifest->version);
    if (!announced) return CheckFailed{"invalid version in update manifest: " + announced.error()};
    if (compare_semver(*announced, *running) != std::strong_ordering::greater) return UpToDate{};
    if (!is_https_url(manifest->download_url)) return CheckFailed{"update download URL must use HTTPS"};
    return UpdateAvailable{std::move(*manifest)};
}

UpdateCheckOutcome run_update_check(HttpFetch& http, const std::expected<UpdateEndpoint, std::string>& endpoint,
                                    std::stop_token stop) {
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

}  // namespace qv
