#pragma once
// Replacing a file so that readers see either the old or the whole new content.
//
// The new content goes to a fresh temporary file beside the target, named
// "<name>.<12 hex digits>.tmp" and created exclusively (never through a link,
// never shared with another writer, in this process or another), is flushed to
// disk and then renamed over the target. On any failure the temporary file is
// removed and the target is left as it was.
#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qv {

enum class ReplaceMode {
    Overwrite,     // replace whatever is at the name
    KeepExisting,  // fail with EEXIST when something is already there
};

// A temporary file of ours this old was left by a save that never finished
// (the program was killed); a running save keeps writing to its own.
inline constexpr std::chrono::minutes STALE_TEMP_AGE{10};

// Makes `bytes` the content of `folder`/`name` (`name` in UTF-8). Stale temporary files of the
// same name are removed first.
IoResult<void> replace_file(const std::filesystem::path& folder, std::string_view name,
                            std::span<const std::uint8_t> bytes, ReplaceMode mode = ReplaceMode::Overwrite);
// The same for the file at `target`.
IoResult<void> replace_file(const std::filesystem::path& target, std::string_view bytes);

// A fresh temporary file name for a replace of `name`: "<name>.<12 random hex digits>.tmp".
std::string temp_name_for(std::string_view name);
// Whether `entry` is a temporary file name that a replace of `name` makes.
bool is_temp_name_of(std::string_view entry, std::string_view name);

}  // namespace qv
