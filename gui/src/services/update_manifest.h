#pragma once
// The update manifest the update server serves; no Qt, so the reader can be fuzzed on its own.
#include <expected>
#include <string>
#include <string_view>

namespace qv {

struct UpdateManifest {
    std::string version;
    std::string download_url;
    std::string release_notes;
    bool operator==(const UpdateManifest&) const = default;
};

// The error is the JSON reader's description of the first problem.
std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view body);

}  // namespace qv
