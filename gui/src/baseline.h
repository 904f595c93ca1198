#pragma once
// Reading a game folder's baseline (with the one-time move from the older
// file name), writing a new one, and the folder panel's summary of it.
#include <QString>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/manifest.h"
#include "core/stop.h"
#include "ui/window_states.h"

namespace qv {

struct FolderSummary {
    QString summary_text;
    bool has_baseline = false;
    BaselineState state = BaselineState::NoFolder;
};

// `.qvantis`, or else the older `.quorvantis.bin`, which is then copied to
// `.qvantis` byte for byte and removed; a failed move is retried at the next load.
// A stop request ends the read (up to BASELINE_MAX_BYTES) with an Io error of
// cancelled_error(), and the decoding never starts.
std::expected<Manifest, ManifestError> load_baseline(const std::filesystem::path& folder,
                                                     const StopToken& stop = {});

// Encodes `manifest` and replaces `.qvantis` with it; the old file stays
// untouched unless the new one is completely on disk.
std::expected<void, ManifestError> save_baseline(const std::filesystem::path& folder, const Manifest& manifest);

enum class NewBaseline { Saved, FoundOne };
// save_baseline for a create: a baseline that loads (another copy of the
// program may have made one since the folder was shown) is never replaced,
// one that cannot be loaded is. FoundOne: nothing was written.
std::expected<NewBaseline, ManifestError> save_new_baseline(const std::filesystem::path& folder,
                                                            const Manifest& manifest);

// Never fails: every problem reads as no folder or no baseline.
FolderSummary probe_baseline(const QString& folder);
// The summary of a folder whose baseline is `manifest`.
FolderSummary certified_summary(const Manifest& manifest);

// Whether a file of this name (UTF-8) is a baseline: `.qvantis` or the older
// `.quorvantis.bin`, ASCII letters in any case.
bool is_baseline_file_name(std::string_view name);

// "2 KB", "1.5 GB": powers of 1024, ties to even.
QString format_total_size(std::uint64_t bytes);

}  // namespace qv
