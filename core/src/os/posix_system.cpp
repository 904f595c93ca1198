#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "os/posix.h"
#include "os/system.h"

namespace qv::os {

std::size_t cores_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool begin_reading_thread() noexcept {
#ifdef __linux__
    // The copy would hold every descriptor of the process, and a copy of a
    // pipe's write end keeps the pipe open for whoever waits for its end (a
    // started program's exec report does). So every copy but the folders the
    // thread reads below and the standard streams is closed again at once,
    // and without a listing of the thread's descriptors the table stays shared.
    if (::access("/proc/thread-self/fd", R_OK) != 0) return false;
    if (::unshare(CLONE_FILES) != 0) return false;
    DIR* listing = ::opendir("/proc/thread-self/fd");
    if (listing == nullptr) return true;  // copies kept: slower to see a pipe's end, nothing worse
    const int own = ::dirfd(listing);
    std::vector<int> others;
    try {
        while (const dirent* entry = ::readdir(listing)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == own) continue;
            struct stat st {};
            if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISDIR(st.st_mode)) others.push_back(static_cast<int>(fd));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for the list: the copies not yet listed are kept, as above.
    }
    ::closedir(listing);
    for (const int fd : others) ::close(fd);
    return true;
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

bool on_rotational_disk(const std::filesystem::path& folder) {
    struct stat st {};
    return retry_on_eintr([&] { return ::stat(folder.c_str(), &st); }) == 0 && is_rotational(st.st_dev);
}

}  // namespace qv::os
