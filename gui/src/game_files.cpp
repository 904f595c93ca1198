/*
 * Joins a fixed file name onto the game folder and forwards to the core file helpers, for
 * existence checks, capped reads of regular files only, and removal.
 */
#include "src/game_files.h"

#include <string>

#include "core/file_system.h"
#include "core/read_file.h"

namespace qv {

bool game_file_present(const std::filesystem::path& folder, std::string_view name) {
    return os::entry_exists(folder / std::string(name));
}

IoResult<std::vector<std::uint8_t>> read_game_file(const std::filesystem::path& folder, std::string_view name,
                                                   std::uint64_t max_bytes, StopToken stop) {
    // RegularFileOnly refuses links, FIFOs and devices.
    return read_file_bytes(folder / std::string(name), ReadRule::RegularFileOnly, max_bytes, std::move(stop));
}

IoResult<void> remove_game_file(const std::filesystem::path& folder, std::string_view name) {
    return os::remove_file(folder / std::string(name));
}

}  // namespace qv
