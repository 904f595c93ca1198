#pragma once
// The files the program reads and writes by a fixed name inside a game folder
// (.qvantis, .quorvantis.bin, .quorvantisignore). The folder belongs to the
// user and may hold anything under those names, so:
//  - reads never follow a link at that name and accept only a regular file
//    (a FIFO or device there is an error, it never blocks the thread);
//  - writes never touch the old file: they go through `replace_file`
//    (platform/atomic_file.h), whose "*.tmp" files the scan ignores.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/read_file.h"
#include "core/stop.h"

namespace qv {

// Whether anything (a link included) exists at `folder`/`name`.
bool game_file_present(const std::filesystem::path& folder, std::string_view name);

// The whole content of the regular file `folder`/`name`; one larger than `max_bytes` is an error.
// Every caller names its cap: whatever sits at these names belongs to the user. A
// stop request ends the read with cancelled_error().
IoResult<std::vector<std::uint8_t>> read_game_file(const std::filesystem::path& folder, std::string_view name,
                                                   std::uint64_t max_bytes, StopToken stop = {});

// Removes `folder`/`name` (the entry itself, never a link's target).
IoResult<void> remove_game_file(const std::filesystem::path& folder, std::string_view name);

}  // namespace qv
