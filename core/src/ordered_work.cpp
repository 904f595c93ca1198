/*
 * Chooses how many threads hash files: one on a spinning disk, otherwise the available cores
 * clamped to MAX_HASHING_THREADS, and fewer still when the bytes to read do not fill that many
 * threads.
 */
#include "core/ordered_work.h"

#include <algorithm>
#include <utility>

#include "os/os.h"
#include "os/system.h"

namespace qv {

std::size_t hashing_threads(const std::filesystem::path& folder) {
    if (os::on_rotational_disk(folder)) return 1;
    return std::clamp<std::size_t>(os::cores_available(), 1, MAX_HASHING_THREADS);
}

namespace detail {

IoResult<Thread> start_reading_thread(std::function<void()> run) {
    return start_thread([run = std::move(run)](StopToken) {
        (void)os::begin_reading_thread();  // sharing the table only reads slower
        run();
    });
}

}  // namespace detail

std::size_t threads_for_work(std::size_t available, std::uint64_t bytes, std::uint64_t files) {
    // Each file adds BYTES_PER_FILE_OPENED to the bytes; the division rounds down, and the clamp
    // keeps at least one thread.
    const std::uint64_t worth = (bytes + files * BYTES_PER_FILE_OPENED) / BYTES_PER_HASHING_THREAD;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(worth, 1, std::max<std::size_t>(available, 1)));
}

}  // namespace qv
