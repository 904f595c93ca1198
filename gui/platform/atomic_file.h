#pragma once
// Replacing a small file so that readers see either the old or the new content.
#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace qv {

// Writes `bytes` to `temp`, which is created afresh (exclusive create, so a
// planted link is never followed), flushes it to disk and renames it over
// `target`. On any failure the temporary file is removed and `target` is unchanged.
IoResult<void> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                            std::string_view bytes);

}  // namespace qv
