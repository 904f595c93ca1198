#pragma once
// File hashing: XXH3-64 (seed 0, default secret) of whole files or of sampled
// pieces, and the critical-file test.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/manifest.h"
#include "core/stop.h"

namespace qv {

namespace os {
class Folder;
}  // namespace os

inline constexpr std::uint64_t HASH_BUFFER_SIZE = 1048576;     // 1 MiB
inline constexpr std::uint64_t EDGE_SAMPLE_SIZE = 4194304;     // 4 MiB
inline constexpr std::uint64_t SAMPLE_COUNT = 8;
inline constexpr std::uint64_t SAMPLING_THRESHOLD = 16777216;  // 16 MiB
inline constexpr std::uint64_t FULL_HASH_LIMIT = 52428800;     // 50 MiB
inline constexpr std::uint64_t SAMPLED_HASH_BYTES = 16777216;  // 4 + 8 x 1 + 4 MiB
inline constexpr std::uint64_t FAST_MODE_FILE_COUNT = 2000;
inline constexpr std::array<std::string_view, 11> CRITICAL_EXTENSIONS = {
    "exe", "dll", "asi", "ini", "cfg", "xml", "cmd", "bat", "json", "toml", "yaml"};

// A game folder held open for the length of a run: the files below it open
// without walking the folder's own path again for each one.
class OpenFolder {
public:
    explicit OpenFolder(const std::filesystem::path& folder);
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    ~OpenFolder();

    const os::Folder& native() const { return *folder_; }

private:
    std::unique_ptr<os::Folder> folder_;
};

// Every function below that opens a file takes a stop token: a request ends
// the read within one chunk (HASH_BUFFER_SIZE) and the call returns
// cancelled_error().
//
// A game file can be swapped for anything while a run works through the folder,
// so opening never follows a link at the file's own name, never waits (a FIFO
// would block the open for ever) and accepts only a regular file: a directory is
// is_directory_code(), anything else not_regular_file_error().

// The whole content up to its end now, whatever size was recorded.
IoResult<std::uint64_t> hash_file(const std::filesystem::path& path, StopToken stop = {});

// Start offsets of the eight 1 MiB sample pieces and of the tail for a file of `size` bytes.
std::array<std::uint64_t, SAMPLE_COUNT> sample_offsets(std::uint64_t size);
std::uint64_t tail_offset(std::uint64_t size);

// The file `native_relative` below a held folder: the folder is reached as
// given, links included, but no component of `native_relative` may be a link,
// so a folder swapped for a link cannot lead outside; an empty
// `native_relative` names the folder itself (a scanned root that is a single
// file). Native paths open by their own code units (names that are not valid
// UTF-8 must still open); the record path (UTF-8, "/"-separated) judges the
// file. Neither reads more of the file than `size` says (a verify looks one
// byte further to see whether the file grew): a file that changed since it was
// listed can cost neither unbounded time nor memory.
IoResult<FileHash> hash_file_entry(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                   std::string_view record_path, std::uint64_t size, bool fast,
                                   StopToken stop = {});
// Whether the file still matches `stored`; a size-only record needs no read.
IoResult<bool> verify_file_entry(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                 const FileHash& stored, std::uint64_t size, StopToken stop = {});

// The bytes hash_file_entry reads for these arguments, without touching the file:
// none for a size-only entry, SAMPLED_HASH_BYTES for a sampled one, else `size`.
std::uint64_t entry_read_bytes(std::string_view record_path, std::uint64_t size, bool fast);
// Whether hash_file_entry gives FileHash::size_only() for these arguments
// without opening the file.
bool is_size_only_entry(std::string_view record_path, std::uint64_t size, bool fast);

bool is_critical_file(std::string_view path);

}  // namespace qv
