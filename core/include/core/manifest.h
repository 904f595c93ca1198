#pragma once
// The baseline: records, error type and the ".qvantis" byte layout.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <expected>

#include "core/error.h"

namespace qv {

inline constexpr std::array<std::uint8_t, 4> MANIFEST_MAGIC = {'Q', 'N', 'T', 'S'};
inline constexpr std::uint8_t MANIFEST_VERSION = 1;
inline constexpr std::string_view BASELINE_FILE_NAME = ".qvantis";
inline constexpr std::string_view LEGACY_BASELINE_FILE_NAME = ".quorvantis.bin";
// A baseline is read whole, so a larger file is refused before any of it is read.
// A record takes about 100 bytes beside its path (lengths, size, tag, up to ten
// digests) and game paths stay within a few hundred bytes, so a folder of several
// million files stays below 1 GiB: far more than the largest installs hold.
inline constexpr std::uint64_t BASELINE_MAX_BYTES = std::uint64_t{1} << 30;

struct FileHash {
    enum class Kind : std::uint32_t { Full = 0, Sampled = 1, SizeOnly = 2 };

    Kind kind = Kind::SizeOnly;
    std::uint64_t digest = 0;  // Full
    std::uint64_t head = 0;    // Sampled
    std::array<std::uint64_t, 8> samples{};
    std::uint64_t tail = 0;

    static FileHash full(std::uint64_t digest) { return {Kind::Full, digest, 0, {}, 0}; }
    static FileHash sampled(std::uint64_t head, const std::array<std::uint64_t, 8>& samples, std::uint64_t tail) {
        return {Kind::Sampled, 0, head, samples, tail};
    }
    static FileHash size_only() { return {}; }

    bool operator==(const FileHash&) const = default;
};

struct FileRecord {
    std::string path;  // record path: relative, "/" separators, UTF-8
    std::uint64_t size = 0;
    FileHash hash;

    bool operator==(const FileRecord&) const = default;
};

struct Manifest {
    std::string game_name;
    std::uint64_t created_at = 0;
    std::uint64_t total_size = 0;
    std::uint64_t file_count = 0;
    std::uint64_t full_hash_limit = 0;
    std::vector<FileRecord> files;

    bool operator==(const Manifest&) const = default;
};

struct ManifestError {
    enum class Kind {
        Serialization = 0,
        Deserialization = 1,
        InvalidMagic = 2,
        UnsupportedVersion = 3,
        ChecksumMismatch = 4,
        PayloadTooShort = 5,
        Io = 6,
    };

    Kind kind;
    std::string detail;        // Serialization / Deserialization text
    std::uint8_t version = 0;  // UnsupportedVersion
    IoError io;                // Io

    static ManifestError serialization(std::string text) { return {Kind::Serialization, std::move(text), 0, {}}; }
    static ManifestError deserialization(std::string text) { return {Kind::Deserialization, std::move(text), 0, {}}; }
    static ManifestError invalid_magic() { return {Kind::InvalidMagic, {}, 0, {}}; }
    static ManifestError unsupported_version(std::uint8_t v) { return {Kind::UnsupportedVersion, {}, v, {}}; }
    static ManifestError checksum_mismatch() { return {Kind::ChecksumMismatch, {}, 0, {}}; }
    static ManifestError payload_too_short() { return {Kind::PayloadTooShort, {}, 0, {}}; }
    static ManifestError from_io(IoError e) { return {Kind::Io, {}, 0, std::move(e)}; }

    // The display text, e.g. "Invalid manifest magic header".
    std::string text() const;
};

std::expected<std::vector<std::uint8_t>, ManifestError> manifest_to_bytes(const Manifest& manifest);
std::expected<Manifest, ManifestError> manifest_from_bytes(std::span<const std::uint8_t> data);

// Whole seconds since 1970-01-01 UTC; 0 for a clock set before that.
std::uint64_t unix_now();

}  // namespace qv
