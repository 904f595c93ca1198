#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#include "core/ordered_work.h"
#include "os/os.h"

namespace qv {

std::size_t cores_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool begin_reading_thread() {
#ifdef __linux__
    return ::unshare(CLONE_FILES) == 0;
#else
    return false;
#endif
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

namespace os {

bool on_rotational_disk(const std::filesystem::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && is_rotational(st.st_dev);
}

}  // namespace os
}  // namespace qv
