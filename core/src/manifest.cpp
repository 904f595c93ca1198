/*
 * Turns a Manifest into bytes and back: a header of magic and a version byte at index 4, a
 * little-endian payload (game name, four 64-bit fields, record count, then each record's path,
 * size, hash tag and hash body), and a trailing XXH3-64 of the payload alone. manifest_to_bytes
 * checks every text as UTF-8 and works out the exact payload size before writing, so Writer fills
 * a vector of that size with no bounds checks. manifest_from_bytes checks length, magic, version
 * and checksum before decode_payload runs a Reader, which checks every field against the bytes
 * left and stops at the first fault with a ManifestError.
 */
#include "core/manifest.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/text.h"
#include "xxh3.h"

namespace qv {

// Only Serialization, Deserialization, UnsupportedVersion and Io add data to their message: the
// detail text, the version number or the I/O error's text.
std::string ManifestError::text() const {
    switch (kind) {
        case Kind::Serialization:
            return "Serialization error: " + detail;
        case Kind::Deserialization:
            return "Deserialization error: " + detail;
        case Kind::InvalidMagic:
            return "Invalid manifest magic header";
        case Kind::UnsupportedVersion:
            return "Unsupported manifest version: " + std::to_string(version);
        case Kind::ChecksumMismatch:
            return "Manifest payload checksum verification failed";
        case Kind::PayloadTooShort:
            return "Manifest payload too short";
        case Kind::Io:
            return "I/O error: " + io.text();
    }
    // Reached only when kind holds no listed enumerator; gives an empty message.
    return {};
}

namespace {

constexpr std::size_t HEADER_SIZE = 5;   // magic + version byte
constexpr std::size_t DIGEST_SIZE = 8;   // trailing XXH3-64 of the payload
// 48 is the 8-byte name length plus five 8-byte fields: created_at, total_size, file_count,
// full_hash_limit and the record count.
constexpr std::size_t FIXED_PAYLOAD = 48;  // name length + five 64-bit fields
// Records reserved up front whatever the stored count says; beyond that the list
// grows only as records are actually decoded.
constexpr std::uint64_t MAX_RESERVED_RECORDS = 8738;

// Bytes after the 4-byte tag for each kind: Full has one digest (8), Sampled has head, eight
// samples and tail (10 × 8 = 80), SizeOnly has none. This must agree with the switch in
// manifest_to_bytes, or the vector sized from it will not match what is written.
constexpr std::uint64_t hash_body_size(FileHash::Kind kind) {
    switch (kind) {
        case FileHash::Kind::Full:
            return 8;
        case FileHash::Kind::Sampled:
            return 80;
        case FileHash::Kind::SizeOnly:
            return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// UTF-8 validation. On failure: the index of the first ill-formed sequence and
// the length of its maximal well-formed prefix (1 to 3), or no length when the
// text ends inside a sequence that was well-formed so far.

struct Utf8Fault {
    std::size_t index;
    std::optional<std::size_t> length;
};

// Steps through the text one sequence at a time with utf8_step, stopping at the first invalid one;
// a truncated step reports no length.
std::optional<Utf8Fault> find_utf8_fault(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = utf8_step(text, i);
        if (!step.valid)
            return Utf8Fault{i, step.truncated ? std::nullopt : std::optional<std::size_t>(step.length)};
        i += step.length;
    }
    return std::nullopt;
}

// For example, a fault at index 3 with length 2 gives "string is not valid utf8: invalid utf-8
// sequence of 2 bytes from index 3".
std::string utf8_fault_text(const Utf8Fault& fault) {
    std::string text = "string is not valid utf8: ";
    if (fault.length)
        text += "invalid utf-8 sequence of " + std::to_string(*fault.length) + " bytes from index " +
                std::to_string(fault.index);
    else
        text += "incomplete utf-8 byte sequence from index " + std::to_string(fault.index);
    return text;
}

// ---------------------------------------------------------------------------
// Encoding

class Writer {
public:
    // Writes with no bounds checks, so the caller must supply room for every byte, as
    // manifest_to_bytes does by sizing its vector from payload_size.
    explicit Writer(std::uint8_t* out) : out_(out) {}

    void u32(std::uint32_t v) { little_endian(v, 4); }
    void u64(std::uint64_t v) { little_endian(v, 8); }
    // An 8-byte length, then the raw bytes with no terminator: "abc" takes 11 bytes.
    void text(std::string_view s) {
        u64(s.size());
        std::memcpy(out_, s.data(), s.size());
        out_ += s.size();
    }

private:
    // Least significant byte first: 0x0102 at width 4 becomes 02 01 00 00.
    void little_endian(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) *out_++ = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::uint8_t* out_;
};

// ---------------------------------------------------------------------------
// Decoding

class Reader {
public:
    // Every read checks the bytes left before touching data_, so truncated input gives a
    // deserialization error rather than a read past the span.
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::expected<std::uint64_t, ManifestError> u64() { return little_endian(8); }
    // Only 4 bytes are put together, so the cast to 32 bits loses nothing.
    std::expected<std::uint32_t, ManifestError> u32() {
        auto v = little_endian(4);
        if (!v) return std::unexpected(std::move(v.error()));
        return static_cast<std::uint32_t>(*v);
    }

    std::expected<std::string, ManifestError> text() {
        auto length = u64();
        if (!length) return std::unexpected(std::move(length.error()));
        // Checked against what is left before anything is allocated or copied.
        if (*length > remaining()) return std::unexpected(ManifestError::deserialization("io error: "));
        // A view over the input; nothing is copied until the bytes pass the UTF-8 check.
        const std::string_view bytes(reinterpret_cast<const char*>(data_.data() + pos_),
                                     static_cast<std::size_t>(*length));
        if (auto fault = find_utf8_fault(bytes))
            return std::unexpected(ManifestError::deserialization(utf8_fault_text(*fault)));
        // The position moves past the text only once it is valid, and the return copies the bytes
        // into an owned string.
        pos_ += bytes.size();
        return std::string(bytes);
    }

private:
    std::size_t remaining() const { return data_.size() - pos_; }

    // Width is 4 or 8 here, so each shift stays below 64 bits.
    std::expected<std::uint64_t, ManifestError> little_endian(std::size_t width) {
        if (width > remaining())
            return std::unexpected(ManifestError::deserialization("io error: unexpected end of file"));
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
        pos_ += width;
        return v;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// Tags 0, 1 and 2 map to Full, Sampled and SizeOnly; manifest_to_bytes writes the tag as
// static_cast of Kind, so a round trip needs Kind's values to be those same numbers.
std::expected<FileHash, ManifestError> decode_hash(Reader& in) {
    auto tag = in.u32();
    if (!tag) return std::unexpected(std::move(tag.error()));
    switch (*tag) {
        case 0: {
            auto digest = in.u64();
            if (!digest) return std::unexpected(std::move(digest.error()));
            return FileHash::full(*digest);
        }
        case 1: {
            // Ten digests in the order the writer puts them: head, eight samples, tail.
            std::array<std::uint64_t, 10> digests{};
            for (auto& d : digests) {
                auto v = in.u64();
                if (!v) return std::unexpected(std::move(v.error()));
                d = *v;
            }
            std::array<std::uint64_t, 8> samples{};
            std::copy(digests.begin() + 1, digests.begin() + 9, samples.begin());
            return FileHash::sampled(digests[0], samples, digests[9]);
        }
        case 2:
            return FileHash::size_only();
        default:
            return std::unexpected(ManifestError::deserialization(
                "invalid value: integer `" + std::to_string(*tag) + "`, expected variant index 0 <= i < 3"));
    }
}

// Reads the fields in the order manifest_to_bytes writes them; the first short or malformed field
// ends decoding with its error.
std::expected<Manifest, ManifestError> decode_payload(std::span<const std::uint8_t> payload) {
    Reader in(payload);
    Manifest m;
    auto name = in.text();
    if (!name) return std::unexpected(std::move(name.error()));
    m.game_name = std::move(*name);
    for (std::uint64_t* field : {&m.created_at, &m.total_size, &m.file_count, &m.full_hash_limit}) {
        auto v = in.u64();
        if (!v) return std::unexpected(std::move(v.error()));
        *field = *v;
    }
    auto count = in.u64();
    if (!count) return std::unexpected(std::move(count.error()));
    // For example, a stored count of 2^40 reserves only 8738 records; decoding then fails at the
    // first record that is not there.
    m.files.reserve(static_cast<std::size_t>(std::min(*count, MAX_RESERVED_RECORDS)));
    // Each pass reads path, size, tag and hash body; a count larger than the records present ends
    // with "unexpected end of file".
    for (std::uint64_t i = 0; i < *count; ++i) {
        FileRecord record;
        auto path = in.text();
        if (!path) return std::unexpected(std::move(path.error()));
        record.path = std::move(*path);
        auto size = in.u64();
        if (!size) return std::unexpected(std::move(size.error()));
        record.size = *size;
        auto hash = decode_hash(in);
        if (!hash) return std::unexpected(std::move(hash.error()));
        record.hash = *hash;
        m.files.push_back(std::move(record));
    }
    // Bytes after the last record are covered by the checksum and otherwise ignored.
    return m;
}

}  // namespace

// Two passes: the first checks every text and adds up the payload size, the second writes into a
// vector of exactly that size.
std::expected<std::vector<std::uint8_t>, ManifestError> manifest_to_bytes(const Manifest& manifest) {
    // A text that is not UTF-8 would give a file that no decoder accepts: refuse
    // to write it rather than report a baseline that cannot be read back.
    if (auto fault = find_utf8_fault(manifest.game_name))
        return std::unexpected(ManifestError::serialization(utf8_fault_text(*fault)));
    std::uint64_t payload_size = FIXED_PAYLOAD + manifest.game_name.size();
    for (const FileRecord& record : manifest.files) {
        if (auto fault = find_utf8_fault(record.path))
            return std::unexpected(ManifestError::serialization(utf8_fault_text(*fault)));
        // Per record: 16 for the 8-byte path length and the 8-byte size, the path bytes, a 4-byte
        // tag and the body; path "a/b" with a Full hash takes 16 + 3 + 4 + 8 = 31 bytes.
        payload_size += 16 + record.path.size() + 4 + hash_body_size(record.hash.kind);
    }

    // An empty name and no records give 5 + 48 + 8 = 61 bytes.
    std::vector<std::uint8_t> out(HEADER_SIZE + payload_size + DIGEST_SIZE);
    std::copy(MANIFEST_MAGIC.begin(), MANIFEST_MAGIC.end(), out.begin());
    out[4] = MANIFEST_VERSION;

    Writer w(out.data() + HEADER_SIZE);
    w.text(manifest.game_name);
    w.u64(manifest.created_at);
    w.u64(manifest.total_size);
    w.u64(manifest.file_count);
    w.u64(manifest.full_hash_limit);
    w.u64(manifest.files.size());
    for (const FileRecord& record : manifest.files) {
        w.text(record.path);
        w.u64(record.size);
        w.u32(static_cast<std::uint32_t>(record.hash.kind));
        switch (record.hash.kind) {
            case FileHash::Kind::Full:
                w.u64(record.hash.digest);
                break;
            case FileHash::Kind::Sampled:
                w.u64(record.hash.head);
                for (std::uint64_t s : record.hash.samples) w.u64(s);
                w.u64(record.hash.tail);
                break;
            case FileHash::Kind::SizeOnly:
                break;
        }
    }

    // The checksum covers the payload only, not the magic or version byte.
    const std::uint64_t checksum = detail::xxh3_64(out.data() + HEADER_SIZE, static_cast<std::size_t>(payload_size));
    // Written little-endian right after the payload, in the last 8 bytes, where
    // manifest_from_bytes reads it back.
    Writer(out.data() + HEADER_SIZE + payload_size).u64(checksum);
    return out;
}

std::expected<Manifest, ManifestError> manifest_from_bytes(std::span<const std::uint8_t> data) {
    // Anything shorter than header plus checksum, 13 bytes, is PayloadTooShort before the magic is
    // looked at.
    if (data.size() < HEADER_SIZE + DIGEST_SIZE) return std::unexpected(ManifestError::payload_too_short());
    if (!std::equal(MANIFEST_MAGIC.begin(), MANIFEST_MAGIC.end(), data.begin()))
        return std::unexpected(ManifestError::invalid_magic());
    if (data[4] != MANIFEST_VERSION) return std::unexpected(ManifestError::unsupported_version(data[4]));

    // The payload may be empty when the input is exactly 13 bytes; decoding then fails on the
    // missing name length.
    const auto payload = data.subspan(HEADER_SIZE, data.size() - HEADER_SIZE - DIGEST_SIZE);
    std::uint64_t stored = 0;
    // Puts the stored checksum together from the last 8 bytes, least significant first.
    for (std::size_t i = 0; i < DIGEST_SIZE; ++i) stored |= std::uint64_t{data[data.size() - DIGEST_SIZE + i]} << (8 * i);
    if (detail::xxh3_64(payload.data(), payload.size()) != stored)
        return std::unexpected(ManifestError::checksum_mismatch());

    return decode_payload(payload);
}

std::uint64_t unix_now() {
    // The same value as counting 100 ns units from 1601 and subtracting the
    // 1970 epoch in those units: whole seconds since 1970, 0 before it.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds before 1970 come out negative and are clamped to 0.
    return now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec);
}

}  // namespace qv
