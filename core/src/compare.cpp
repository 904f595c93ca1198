/*
 * Compares a folder with a manifest by scanning it under its ignore file and comparing sizes only,
 * and checks one file's size against an expected value. quick_compare loads the ignore matcher
 * first, uses it to filter the scan, then uses it again to skip ignored manifest records, and
 * builds a BaselineDiff with sorted lists. Every stat_against_size form ends in check_size.
 */
#include "core/compare.h"

#include <algorithm>
#include <unordered_map>

#include "core/hasher.h"
#include "core/scan.h"
#include "os/os.h"

namespace qv {

namespace {

// A not-found error and anything other than a regular file both become Gone, with size 0; any
// other error is passed on. Example: expected 100 and a size of 120 give Resized with 120.
IoResult<SizeCheck> check_size(IoResult<os::FileStatus> status, std::uint64_t expected) {
    if (!status) {
        if (status.error().not_found()) return SizeCheck{SizeCheck::Kind::Gone, 0};
        return std::unexpected(std::move(status.error()));
    }
    if (status->kind != os::FileKind::Regular) return SizeCheck{SizeCheck::Kind::Gone, 0};
    const std::uint64_t size = status->size;
    if (size == expected) return SizeCheck{SizeCheck::Kind::Same, 0};
    return SizeCheck{SizeCheck::Kind::Resized, size};
}

}  // namespace

IoResult<BaselineDiff> quick_compare(const std::filesystem::path& folder, const Manifest& manifest,
                                     StopToken stop) {
    // The token is copied here and only moved into the scan, after its last use in this function.
    const IgnoreMatcher matcher = load_ignore_file(folder, stop);
    auto scanned = scan_folder(folder, matcher, std::move(stop));
    if (!scanned) return std::unexpected(scanned.error());

    struct OnDisk {
        std::uint64_t size;
        bool seen;
    };
    std::unordered_map<std::string, OnDisk> on_disk;
    on_disk.reserve(scanned->size());
    for (const auto& file : *scanned)
        on_disk.insert_or_assign(file.record_path, OnDisk{file.size, false});  // later wins

    BaselineDiff diff;
    diff.ignore_file = matcher.note();
    for (const auto& record : manifest.files) {
        // An ignored record is reported as neither missing nor modified.
        if (is_ignored(matcher, record.path)) continue;
        const auto it = on_disk.find(record.path);
        if (it == on_disk.end()) {
            diff.missing.push_back(record.path);
            if (is_critical_file(record.path)) diff.missing_critical.push_back(record.path);
            continue;
        }
        // Unmarked entries are the added files in the loop below. Only sizes are compared, so a
        // changed file of the same size is not listed as modified.
        it->second.seen = true;
        if (it->second.size != record.size) diff.modified.push_back(record.path);
    }
    for (const auto& [path, file] : on_disk)
        if (!file.seen) diff.added.push_back(path);

    // Map order is unspecified, so every list is sorted by path to give a fixed result.
    for (auto* list : {&diff.added, &diff.modified, &diff.missing, &diff.missing_critical})
        std::stable_sort(list->begin(), list->end());
    return diff;
}

// Every form goes through a held folder, so a path of any depth is looked at
// one folder at a time where one call cannot name it.
IoResult<SizeCheck> stat_against_size(const std::filesystem::path& folder, std::string_view record_path,
                                      std::uint64_t expected) {
    // The record path is converted from UTF-8 to the native form and looked up under the opened
    // folder.
    return check_size(os::status(OpenFolder(folder).native(), os::from_utf8(record_path)), expected);
}

IoResult<SizeCheck> stat_against_size(const std::filesystem::path& folder, const std::filesystem::path& native_relative,
                                      std::uint64_t expected) {
    return stat_against_size(OpenFolder(folder), native_relative, expected);
}

IoResult<SizeCheck> stat_against_size(const OpenFolder& folder, const std::filesystem::path& native_relative,
                                      std::uint64_t expected) {
    return check_size(os::status(folder.native(), native_relative.native()), expected);
}

IoError disappeared_error(std::string_view record_path) {
    return custom_error(not_found_code(), std::string(record_path) +
                                    " disappeared while the baseline was being updated, so nothing was written. "
                                    "Close anything installing or patching the game, then run Update again.");
}

}  // namespace qv
