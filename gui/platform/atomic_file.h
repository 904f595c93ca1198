#pragma once
// Replacing a file so that readers see either the old or the whole new content.
//
// The new content goes to a fresh temporary file beside the target, named
// "<name>.<12 hex digits>.tmp" and created exclusively (never through a link,
// never shared with another writer, in this process or another), is flushed to
// disk and then renamed over the target. On any failure the temporary file is
// removed and the target is left as it was.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qv {

enum class ReplaceMode {
    Overwrite,     // replace whatever is at the name
    KeepExisting,  // fail with already_exists_code() when something is already there
};
// Where the file system can neither rename without replacing nor make a hard
// link (exFAT, FAT, some network disks), KeepExisting claims the name with an
// exclusive create and renames over that claim only while it is still its
// own: a reader may see the empty claim for that moment.

// What tells the file at a name from another file put there since, and from
// itself after a change of its content.
struct FileIdentity {
    std::uint64_t device = 0;  // the file system (volume serial number on Windows)
    std::uint64_t file = 0;    // inode (file index on Windows)
    std::uint64_t size = 0;
    std::int64_t modified = 0; // last write, in the system's own unit
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the entry at `folder`/`name` itself (a link, not its target);
// nullopt when nothing is there.
IoResult<std::optional<FileIdentity>> identity_of(const std::filesystem::path& folder, std::string_view name);

// A temporary file of ours this old was left by a save that never finished
// (the program was killed); a running save keeps writing to its own.
inline constexpr std::chrono::minutes STALE_TEMP_AGE{10};

// Makes `bytes` the content of `folder`/`name` (`name` in UTF-8). Stale temporary files of the
// same name are removed first.
IoResult<void> replace_file(const std::filesystem::path& folder, std::string_view name,
                            std::span<const std::uint8_t> bytes, ReplaceMode mode = ReplaceMode::Overwrite);
// The same for the file at `target`.
IoResult<void> replace_file(const std::filesystem::path& target, std::string_view bytes);
// Replaces only the file whose identity `judged` is, unchanged: when another
// file, or that one changed, is at the name right before the move, it fails
// with already_exists_code() and leaves it there. With nothing there any more
// it creates the file as KeepExisting does.
IoResult<void> replace_file(const std::filesystem::path& folder, std::string_view name,
                            std::span<const std::uint8_t> bytes, const FileIdentity& judged);

// A fresh temporary file name for a replace of `name`: "<name>.<12 random hex digits>.tmp".
std::string temp_name_for(std::string_view name);
// Whether `entry` is a temporary file name that a replace of `name` makes.
bool is_temp_name_of(std::string_view entry, std::string_view name);

#ifndef _WIN32
// The system calls of a save that a test may stand in for, to act as a file
// system that refuses some of them or as another program at a given moment.
// Each behaves as its namesake.
struct SaveSystemCalls {
    int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
    int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
    int (*fsync)(int fd);
};
// The system's own calls.
SaveSystemCalls system_save_calls();
// Makes `calls` the ones saves make from now on and returns those before; only
// while no save runs.
SaveSystemCalls use_save_calls(const SaveSystemCalls& calls);
#endif

}  // namespace qv
