#include "src/game_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/read_file.h"

namespace qv {

bool game_file_present(const std::filesystem::path& folder, std::string_view name) {
    struct stat st{};
    return ::fstatat(AT_FDCWD, (folder / std::string(name)).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

IoResult<std::vector<std::uint8_t>> read_game_file(const std::filesystem::path& folder, std::string_view name,
                                                   std::uint64_t max_bytes) {
    return read_file_bytes(folder / std::string(name), ReadRule::RegularFileOnly, max_bytes);
}

IoResult<void> remove_game_file(const std::filesystem::path& folder, std::string_view name) {
    if (::unlink((folder / std::string(name)).c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

}  // namespace qv
