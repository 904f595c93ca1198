// Decoder fuzzing: no input may crash or allocate without bound, and whatever
// decodes must survive an encode and a second decode unchanged. Each input is
// tried as a whole file and, so that mutations reach the payload decoder past
// the checksum, as a payload wrapped with a valid header and digest.
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/manifest.h"

namespace {

void check(std::span<const std::uint8_t> file) {
    const auto decoded = qv::manifest_from_bytes(file);
    if (!decoded) {
        (void)decoded.error().text();
        return;
    }
    const auto encoded = qv::manifest_to_bytes(*decoded);
    if (!encoded) std::abort();  // a decoded baseline must always encode
    const auto again = qv::manifest_from_bytes(*encoded);
    if (!again || !(*again == *decoded)) std::abort();
    const auto encoded_again = qv::manifest_to_bytes(*again);
    if (!encoded_again || *encoded_again != *encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(std::span<const std::uint8_t>(data, size));

    std::vector<std::uint8_t> wrapped(qv::MANIFEST_MAGIC.begin(), qv::MANIFEST_MAGIC.end());
    wrapped.push_back(qv::MANIFEST_VERSION);
    wrapped.insert(wrapped.end(), data, data + size);
    const std::uint64_t digest = XXH3_64bits(data, size);
    for (int i = 0; i < 8; ++i) wrapped.push_back(static_cast<std::uint8_t>(digest >> (8 * i)));
    check(wrapped);
    return 0;
}
