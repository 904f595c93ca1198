#include "core/ordered_work.h"

#include <algorithm>

#include "os/os.h"

namespace qv {

std::size_t hashing_threads(const std::filesystem::path& folder) {
    if (os::on_rotational_disk(folder)) return 1;
    return std::clamp<std::size_t>(cores_available(), 1, MAX_HASHING_THREADS);
}

std::size_t threads_for_work(std::size_t available, std::uint64_t bytes, std::uint64_t files) {
    const std::uint64_t worth = (bytes + files * BYTES_PER_FILE_OPENED) / BYTES_PER_HASHING_THREAD;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(worth, 1, std::max<std::size_t>(available, 1)));
}

}  // namespace qv
