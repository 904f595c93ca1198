#pragma once
// Reading a whole file into memory, with the open rules the callers need.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/stop.h"

namespace qv {

enum class ReadRule {
    // Links are followed; whatever the open and the reads give.
    Any,
    // Never through a link at the path, and only a regular file: a directory is
    // is_directory_code(), a FIFO or device is not_regular_file_error() (the
    // open never waits for a writer). For files at fixed names inside a user's
    // folder.
    RegularFileOnly,
};

inline constexpr std::uint64_t NO_SIZE_LIMIT = std::numeric_limits<std::uint64_t>::max();

// A file of more than `max_bytes` is too_large_code() "larger than {max_bytes} bytes",
// found from its size before reading and checked again while reading, so
// neither a sparse giant nor an endless device costs more than the cap. A stop
// request ends the read between two chunks with cancelled_error().
IoResult<std::string> read_file(const std::filesystem::path& path, ReadRule rule,
                                std::uint64_t max_bytes = NO_SIZE_LIMIT, StopToken stop = {});
// The same as bytes.
IoResult<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, ReadRule rule,
                                                    std::uint64_t max_bytes = NO_SIZE_LIMIT,
                                                    StopToken stop = {});

}  // namespace qv
