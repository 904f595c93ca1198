#pragma once
// Reading a whole file into memory, with the open rules the callers need.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"

namespace qv {

enum class ReadRule {
    // Links are followed; whatever the open and the reads give.
    Any,
    // Never through a link at the path, and only a regular file: a directory is
    // is_directory_code(), a FIFO or device is invalid_argument_code() "not a
    // regular file" (the open never waits for a writer). For files at fixed
    // names inside a user's folder.
    RegularFileOnly,
};

IoResult<std::string> read_file(const std::filesystem::path& path, ReadRule rule);
IoResult<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, ReadRule rule);

}  // namespace qv
