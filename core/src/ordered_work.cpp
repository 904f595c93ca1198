#include "core/ordered_work.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace qv {

std::size_t cores_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool is_rotational(dev_t device, const std::filesystem::path& sys_root) {
    const std::filesystem::path node =
        sys_root / "dev/block" / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    // A partition has no queue of its own: its disk, one level up, has.
    for (const char* queue : {"queue/rotational", "../queue/rotational"}) {
        std::ifstream in(node / queue);
        char flag = 0;
        if (in >> flag) return flag == '1';
    }
    return false;
}

std::size_t hashing_threads(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && is_rotational(st.st_dev)) return 1;
    return std::clamp<std::size_t>(cores_available(), 1, MAX_HASHING_THREADS);
}

std::size_t threads_for_work(std::size_t available, std::uint64_t bytes) {
    const std::uint64_t worth = bytes / BYTES_PER_HASHING_THREAD;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(worth, 1, std::max<std::size_t>(available, 1)));
}

}  // namespace qv
