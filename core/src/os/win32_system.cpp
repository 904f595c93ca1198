#include <windows.h>

#include <winioctl.h>

#include <algorithm>
#include <bit>
#include <thread>

#include "os/os.h"
#include "os/system.h"
#include "os/win32.h"

namespace qv::os {

// Handles have no per-thread table to gain here.
bool begin_reading_thread() noexcept { return false; }

std::size_t cores_available() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Block devices under /sys are Linux's; Windows asks the volume itself (on_rotational_disk).
bool is_rotational(dev_t, const std::filesystem::path&) { return false; }

bool on_rotational_disk(const std::filesystem::path& folder) {
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(win32::api_path(std::filesystem::absolute(folder)).c_str(), volume, MAX_PATH)) return false;
    // "C:\" becomes the device "\\.\C:"; a volume without a drive letter is not asked.
    std::wstring root(volume);
    if (root.starts_with(L"\\\\?\\")) root.erase(0, 4);
    if (root.size() < 2 || root[1] != L':') return false;
    const win32::Handle device(CreateFileW((L"\\\\.\\" + root.substr(0, 2)).c_str(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device.ok()) return false;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
    DWORD returned = 0;
    if (!DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty, sizeof penalty,
                         &returned, nullptr) ||
        returned < sizeof penalty)
        return false;
    return penalty.IncursSeekPenalty != FALSE;
}

}  // namespace qv::os
