#pragma once
// File hashing: XXH3-64 (seed 0, default secret) of whole files or of sampled
// pieces, and the critical-file test.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/manifest.h"

namespace qv {

namespace os {
class File;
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

// A game folder held open for the length of a run: the files below it open as
// open_in says, without walking the folder's own path again for each one.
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

// An open regular file with its read buffer (32 KiB, or HASH_BUFFER_SIZE once a
// read asks for more). Move-only; closes the file when destroyed.
//
// A game file can be swapped for anything while a run works through the folder,
// so opening never follows a link at the file's own name, never waits (a FIFO
// would block the open for ever) and accepts only a regular file: a directory is
// is_directory_code(), anything else not_regular_file_error(). Reads stop at the first chunk
// after `stop` is requested, with cancelled_error().
class FileReader {
public:
    static IoResult<FileReader> open(const std::filesystem::path& path, std::stop_token stop = {});
    // `relative` (a record path: UTF-8, "/"-separated) below `folder`: the folder
    // is reached as given, links included, but no component of `relative` may be
    // a link, so a folder swapped for a link cannot lead outside. An empty
    // `relative` names `folder` itself (a scanned root that is a single file).
    static IoResult<FileReader> open_in(const std::filesystem::path& folder, std::string_view relative,
                                        std::stop_token stop = {});
    // The same for a native relative path, opened by its own code units.
    static IoResult<FileReader> open_in_native(const std::filesystem::path& folder,
                                               const std::filesystem::path& native_relative, std::stop_token stop = {});
    static IoResult<FileReader> open_in_native(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                               std::stop_token stop = {});

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // Places the next read at `offset` bytes from the start; past the end is allowed.
    IoResult<void> seek(std::uint64_t offset);
    // Reads up to min(limit, HASH_BUFFER_SIZE) bytes into the buffer; empty at the end of the file.
    // The span stays valid until the next call.
    IoResult<std::span<const std::uint8_t>> read(std::uint64_t limit = HASH_BUFFER_SIZE);

private:
    FileReader(os::File file, std::stop_token stop);

    std::unique_ptr<os::File> file_;
    // Below the size whose release makes the allocator tidy up all its small blocks.
    static constexpr std::size_t SMALL_BUFFER_SIZE = 32 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer_;  // made at the first read
    std::size_t capacity_ = 0;
    std::uint64_t position_ = 0;  // where the next read starts, so a seek there costs nothing
    std::stop_token stop_;
};

// Every function below that opens a file takes a stop token: a request ends
// the read within one chunk and the call returns cancelled_error().

// The whole content up to its end now, whatever size was recorded.
IoResult<std::uint64_t> hash_file(const std::filesystem::path& path, std::stop_token stop = {});
IoResult<std::uint64_t> hash_range(FileReader& reader, std::uint64_t offset, std::uint64_t length);

// Start offsets of the eight 1 MiB sample pieces and of the tail for a file of `size` bytes.
std::array<std::uint64_t, SAMPLE_COUNT> sample_offsets(std::uint64_t size);
std::uint64_t tail_offset(std::uint64_t size);

// These read no more of the file than `size` says (a verify looks one byte
// further to see whether the file grew): a file that changed since it was
// listed can cost neither unbounded time nor memory.
IoResult<FileHash> compute_file_hash(const std::filesystem::path& path, std::uint64_t size, std::stop_token stop = {});
IoResult<bool> verify_file_hash(const std::filesystem::path& path, const FileHash& stored, std::uint64_t size,
                                std::stop_token stop = {});
// Same check for a file known by its native relative path, opened as open_in does.
IoResult<bool> verify_file_entry(const std::filesystem::path& folder, const std::filesystem::path& native_relative,
                                 const FileHash& stored, std::uint64_t size, std::stop_token stop = {});
IoResult<bool> verify_file_entry(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                 const FileHash& stored, std::uint64_t size, std::stop_token stop = {});

// `record_path` uses "/" separators and is relative to `folder`; the file is
// opened as open_in does.
IoResult<FileHash> hash_file_entry(const std::filesystem::path& folder, std::string_view record_path,
                                   std::uint64_t size, bool fast, std::stop_token stop = {});
// The same for a file of a held folder known by its native relative path
// (names that are not valid UTF-8 must still open by their own bytes), judged
// by its record path.
IoResult<FileHash> hash_file_entry(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                   std::string_view record_path, std::uint64_t size, bool fast,
                                   std::stop_token stop = {});

// The bytes hash_file_entry reads for these arguments, without touching the file:
// none for a size-only entry, SAMPLED_HASH_BYTES for a sampled one, else `size`.
std::uint64_t entry_read_bytes(std::string_view record_path, std::uint64_t size, bool fast);
// Whether hash_file_entry gives FileHash::size_only() for these arguments
// without opening the file.
bool is_size_only_entry(std::string_view record_path, std::uint64_t size, bool fast);

bool is_critical_file(std::string_view path);

}  // namespace qv
