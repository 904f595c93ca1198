#pragma once
// What the machine offers a run's reading threads: cores, the kind of disk,
// and a descriptor table per thread. One backend per platform (posix_system,
// win32_system).
#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace qv::os {

// The cores this process may run on (its CPU affinity); at least 1.
std::size_t cores_available();

// Called first on each reading thread (the pool's, the walk's). On Linux the
// thread takes its own copy of the descriptor table: every open and close in
// one table takes the same lock, and with thousands of small files the
// threads would queue on it. The copy keeps only the standard streams and the
// open folders, so what such a thread runs may use no other descriptor (see
// OrderedWork::Job and FileSink::keep). False where the thread still shares
// the process's table.
bool begin_reading_thread() noexcept;

// Whether the block device `device` (a stat st_dev) reports itself rotational
// under `sys_root`; false when it cannot tell (network and memory file systems).
bool is_rotational(dev_t device, const std::filesystem::path& sys_root = "/sys");

}  // namespace qv::os
