#pragma once
// Size-only comparison of a folder with its baseline.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/hasher.h"
#include "core/manifest.h"
#include "core/scan.h"
#include "core/stop.h"

namespace qv {

struct BaselineDiff {
    std::vector<std::string> added;
    std::vector<std::string> modified;
    std::vector<std::string> missing;
    std::vector<std::string> missing_critical;
    // Of the folder's ignore file, as the comparison applied it.
    IgnoreFileNote ignore_file;
};

struct SizeCheck {
    enum class Kind { Same = 0, Resized = 1, Gone = 2 };
    Kind kind = Kind::Same;
    std::uint64_t found_size = 0;  // Resized
};

// A stop request ends the folder's listing early with cancelled_error().
IoResult<BaselineDiff> quick_compare(const std::filesystem::path& folder, const Manifest& manifest,
                                     StopToken stop = {});
IoResult<SizeCheck> stat_against_size(const std::filesystem::path& folder, std::string_view record_path,
                                      std::uint64_t expected);
// Same check for a file known by its native relative path.
IoResult<SizeCheck> stat_against_size(const std::filesystem::path& folder, const std::filesystem::path& native_relative,
                                      std::uint64_t expected);
IoResult<SizeCheck> stat_against_size(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                      std::uint64_t expected);
// A std::string or a literal converts to both kinds of path; it is a record path.
inline IoResult<SizeCheck> stat_against_size(const std::filesystem::path& folder, const std::string& record_path,
                                             std::uint64_t expected) {
    return stat_against_size(folder, std::string_view(record_path), expected);
}
inline IoResult<SizeCheck> stat_against_size(const std::filesystem::path& folder, const char* record_path,
                                             std::uint64_t expected) {
    return stat_against_size(folder, std::string_view(record_path), expected);
}
IoError disappeared_error(std::string_view record_path);

}  // namespace qv
