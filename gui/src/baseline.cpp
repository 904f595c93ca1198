/*
 * Loads, migrates and writes a game folder's baseline manifest, and turns it into the folder
 * panel's summary. Loading prefers the current name and falls back to the older one, copying that
 * file's exact bytes across before deleting it. Saving encodes first and only then writes through
 * replace_file. The create path loads first, so a baseline that loads is never replaced.
 */
#include "src/baseline.h"

#include <charconv>
#include <string>

#include "core/file_system.h"
#include "core/text.h"
#include "src/app_state.h"
#include "platform/atomic_file.h"
#include "src/game_files.h"

namespace qv {
namespace {

// The bytes of `name` decoded, unless a stop came first.
std::expected<Manifest, ManifestError> read_and_decode(const std::filesystem::path& folder, std::string_view name,
                                                       const StopToken& stop, std::vector<std::uint8_t>& bytes) {
    // The cap applies before any decoding; a read error, including a stop seen inside the read,
    // becomes an Io error.
    auto read = read_game_file(folder, name, BASELINE_MAX_BYTES, stop);
    if (!read) return std::unexpected(ManifestError::from_io(std::move(read.error())));
    // A stop that arrives just after a complete read still cancels, so nothing is decoded once
    // stopping was asked.
    if (stop.stop_requested()) return std::unexpected(ManifestError::from_io(cancelled_error()));
    // The raw bytes go back to the caller, so a migration can write them unchanged without
    // encoding them again.
    bytes = std::move(*read);
    return manifest_from_bytes(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    // Fixed notation with `decimals` places; on a conversion error the result is an empty string,
    // never partial text.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::expected<Manifest, ManifestError> load_baseline(const std::filesystem::path& folder,
                                                     const StopToken& stop) {
    std::vector<std::uint8_t> bytes;
    // Anything at the current name wins, even when it fails to read or decode, and the older file
    // is then not consulted.
    if (game_file_present(folder, BASELINE_FILE_NAME)) return read_and_decode(folder, BASELINE_FILE_NAME, stop, bytes);

    auto manifest = read_and_decode(folder, LEGACY_BASELINE_FILE_NAME, stop, bytes);
    // An older file that cannot be read or decoded stays in place, and its error is returned.
    if (!manifest) return manifest;

    // Move to the current name. A `.qvantis` that appeared meanwhile (another
    // thread migrating, the user) is never overwritten, and the older file
    // goes only once the copy is complete. Failures are retried next time.
    if (replace_file(folder, BASELINE_FILE_NAME, bytes, ReplaceMode::KeepExisting))
        (void)remove_game_file(folder, LEGACY_BASELINE_FILE_NAME);
    return manifest;
}

std::expected<void, ManifestError> save_baseline(const std::filesystem::path& folder, const Manifest& manifest) {
    auto bytes = manifest_to_bytes(manifest);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = replace_file(folder, BASELINE_FILE_NAME, *bytes, ReplaceMode::Overwrite); !written)
        return std::unexpected(ManifestError::from_io(written.error()));
    return {};
}

std::expected<NewBaseline, ManifestError> save_new_baseline(const std::filesystem::path& folder,
                                                            const Manifest& manifest) {
    auto bytes = manifest_to_bytes(manifest);
    if (!bytes) return std::unexpected(bytes.error());
    // Any baseline that loads, at either name, means nothing is written; this load may itself move
    // an older file to the current name.
    if (load_baseline(folder)) return NewBaseline::FoundOne;
    // With nothing at the name the rename itself refuses a file that appears
    // from now on; one that does is looked at like the one above.
    const ReplaceMode mode =
        game_file_present(folder, BASELINE_FILE_NAME) ? ReplaceMode::Overwrite : ReplaceMode::KeepExisting;
    // Example: with a corrupt `.qvantis` present the mode is Overwrite and it is replaced; with
    // nothing there, KeepExisting lets a file written meanwhile win.
    auto written = replace_file(folder, BASELINE_FILE_NAME, *bytes, mode);
    if (!written && mode == ReplaceMode::KeepExisting && written.error().code == already_exists_code()) {
        if (load_baseline(folder)) return NewBaseline::FoundOne;
        // The file that appeared cannot be loaded either, so it is replaced as in the corrupt
        // case.
        written = replace_file(folder, BASELINE_FILE_NAME, *bytes, ReplaceMode::Overwrite);
    }
    if (!written) return std::unexpected(ManifestError::from_io(written.error()));
    return NewBaseline::Saved;
}

FolderSummary probe_baseline(const QString& folder) {
    if (folder.trimmed().isEmpty()) return {QStringLiteral("Select a game folder to begin"), false, BaselineState::NoFolder};
    const std::filesystem::path path = path_from_text(folder);
    if (!os::status(path))
        return {QStringLiteral("Select a game folder to begin"), false, BaselineState::NoFolder};

    auto manifest = load_baseline(path);
    // Every load error, missing file or undecodable content, reads as no baseline.
    if (!manifest) return {QStringLiteral("No Baseline Snapshot Found"), false, BaselineState::NotFound};
    return certified_summary(*manifest);
}

FolderSummary certified_summary(const Manifest& manifest) {
    return {QStringLiteral("Baseline Certified (%1 files · %2)")
                .arg(QString::number(manifest.file_count), format_total_size(manifest.total_size)),
            true, BaselineState::Certified};
}

bool is_baseline_file_name(std::string_view name) {
    return equals_ascii_nocase(name, BASELINE_FILE_NAME) || equals_ascii_nocase(name, LEGACY_BASELINE_FILE_NAME);
}

QString format_total_size(std::uint64_t bytes) {
    constexpr std::uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    const double x = static_cast<double>(bytes);
    std::string text;
    // Thresholds are tested from the largest down, and everything under 1 MiB, 0 included, is in
    // KB. For example, 1536 bytes is 1.5 KB, printed with no decimals as "2 KB", and 1610612736
    // bytes gives "1.5 GB".
    if (bytes >= TB) text = fixed(x / static_cast<double>(TB), 1) + " TB";
    else if (bytes >= GB) text = fixed(x / static_cast<double>(GB), 1) + " GB";
    else if (bytes < MB) text = fixed(x / static_cast<double>(KB), 0) + " KB";
    else text = fixed(x / static_cast<double>(MB), 0) + " MB";
    return QString::fromStdString(text);
}

}  // namespace qv
