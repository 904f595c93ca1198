#pragma once
// XXH3-64 with seed 0 and the default secret, one-shot and streaming.
// Where the installed library carries its x86 run-time dispatch, the wide-vector
// kernels (AVX2 / AVX-512) are used; the baseline build only has SSE2, and hashing
// must keep pace with reading from the page cache.
#include <cstddef>
#include <cstdint>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#if defined(QV_HAVE_XXH_DISPATCH)
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#endif

namespace qv::detail {

inline std::uint64_t xxh3_64(const void* data, std::size_t size) {
#if defined(QV_HAVE_XXH_DISPATCH)
    return XXH3_64bits_dispatch(data, size);
#else
    return XXH3_64bits(data, size);
#endif
}

class Xxh3Stream {
public:
    Xxh3Stream() {
        XXH3_INITSTATE(&state_);
        XXH3_64bits_reset(&state_);
    }
    Xxh3Stream(const Xxh3Stream&) = delete;
    Xxh3Stream& operator=(const Xxh3Stream&) = delete;

    void update(const void* data, std::size_t size) {
#if defined(QV_HAVE_XXH_DISPATCH)
        XXH3_64bits_update_dispatch(&state_, data, size);
#else
        XXH3_64bits_update(&state_, data, size);
#endif
    }
    std::uint64_t digest() const { return XXH3_64bits_digest(&state_); }

private:
    XXH3_state_t state_;
};

}  // namespace qv::detail
