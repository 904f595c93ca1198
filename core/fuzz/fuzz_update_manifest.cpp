// The update-manifest reader on arbitrary bytes: it must never crash or hang,
// every refusal must say why, and an accepted manifest must survive being
// written out again as a JSON array of its three strings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update_manifest.h"

namespace {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto manifest = qv::parse_update_manifest(body);
    if (!manifest) {
        if (manifest.error().empty()) std::abort();
        return 0;
    }
    const std::string array =
        "[" + quoted(manifest->version) + "," + quoted(manifest->download_url) + "," + quoted(manifest->release_notes) + "]";
    const auto again = qv::parse_update_manifest(array);
    if (!again || *again != *manifest) std::abort();
    return 0;
}
