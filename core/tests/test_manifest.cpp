/*
 * Tests the manifest encoder and decoder against a byte layout built here without the encoder.
 * Payload writes little-endian fields and length-prefixed text, and wrap adds the four magic
 * bytes, one version byte and a trailing XXH3-64 digest of the payload alone. Round-trip rows
 * encode, decode and re-encode a Manifest. Decoder rows feed built or altered bytes and compare
 * exact error texts, whose outcomes fix the order of checks: length, magic, version, checksum,
 * then field reads and UTF-8. Further tests cover inputs the decoder accepts as stored, encoder
 * refusal of invalid UTF-8, error wording and unix_now.
 */
#include "core/manifest.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds payloads field by field, little-endian, independently of the encoder.
struct Payload {
    Bytes bytes;

    // Both writers put the low byte first, so u32(3) appends 03 00 00 00.
    Payload& u64(std::uint64_t v) { return le(v, 8); }
    Payload& u32(std::uint32_t v) { return le(v, 4); }
    Payload& raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The length goes first as a u64, so text("Game") takes 8 + 4 = 12 bytes.
    Payload& text(std::string_view s) { return u64(s.size()).raw(s); }
    // game name, created_at, total_size, file_count, full_hash_limit, record count
    Payload& header(std::string_view name, std::uint64_t count) {
        // file_count and the record count both take `count`, so a row whose count exceeds its
        // records fails inside the record loop, not on the header.
        return text(name).u64(1700000000).u64(0).u64(count).u64(52428800).u64(count);
    }
    Payload& full_record(std::string_view path, std::uint64_t digest = 0xABCD) {
        // Tag 0 marks a full hash followed by an 8-byte digest; for path "a" the record is 8 + 1 +
        // 8 + 4 + 8 = 29 bytes.
        return text(path).u64(10).u32(0).u64(digest);
    }

private:
    Payload& le(std::uint64_t v, int width) {
        // Shifting by 8 * i picks byte i; with width 4 the upper four bytes of v are dropped.
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
};

// The file content around a payload: magic, version, payload, its XXH3-64.
Bytes wrap(const Payload& payload, std::string_view magic = "QNTS", std::uint8_t version = 1) {
    Payload file;
    file.raw(magic);
    file.bytes.push_back(version);
    file.bytes.insert(file.bytes.end(), payload.bytes.begin(), payload.bytes.end());
    // The digest covers the payload only, so changed magic or version bytes leave it valid and are
    // reported by their own checks.
    file.u64(XXH3_64bits(payload.bytes.data(), payload.bytes.size()));
    return file.bytes;
}

Bytes encode(const Manifest& m) {
    auto bytes = manifest_to_bytes(m);
    // On failure the test goes on with empty bytes, so later comparisons fail instead of
    // dereferencing an error.
    EXPECT_TRUE(bytes) << bytes.error().text();
    return bytes ? *bytes : Bytes{};
}

std::string decode_error(const Bytes& data) {
    auto m = manifest_from_bytes(data);
    // Success maps to the word "decoded", which no expected error text equals, so a row that
    // decodes fails visibly.
    return m ? "decoded" : m.error().text();
}

FileRecord record(std::string path, std::uint64_t size, FileHash hash) { return {std::move(path), size, hash}; }

const FileHash SAMPLED = FileHash::sampled(11, {21, 22, 23, 24, 25, 26, 27, 28}, 31);

TEST(Manifest, RoundTrip) {
    struct Row {
        const char* name;
        Manifest manifest;
    };
    const Row rows[] = {
        {"empty", Manifest{}},
        {"every_hash_kind",
         Manifest{"My Game", 1700000000, 150, 3, 52428800,
                  {record("bin/game.exe", 100, FileHash::full(0x0123456789ABCDEF)),
                   record("data/big.pak", 60000000, SAMPLED), record("data/small.dat", 50, FileHash::size_only())}}},
        {"unicode_names",
         Manifest{"Épée \xe6\xb8\xb8\xe6\x88\x8f", 1, 2, 2, 52428800,
                  {record("donn\xc3\xa9" "es/\xe6\x97\xa5\xe6\x9c\xac.pak", 1, FileHash::full(1)),
                   record("emoji/\xf0\x9f\x8e\xae.sav", 1, SAMPLED)}}},
        {"extreme_values",
         Manifest{"", UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX,
                  {record("", UINT64_MAX, FileHash::full(UINT64_MAX)), record("z", 0, FileHash::full(0))}}},
        // Stored counts are kept as they are, even when they disagree with the records.
        {"counts_disagree_with_records",
         Manifest{"g", 5, 999, 42, 7, {record("a.txt", 3, FileHash::size_only())}}},
        {"duplicate_paths_kept_in_order",
         Manifest{"g", 5, 2, 2, 7, {record("b", 1, FileHash::full(2)), record("b", 1, FileHash::full(1))}}},
    };
    // Each row must decode to an equal Manifest and re-encode to the same bytes, even where counts
    // disagree with records or paths repeat.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = encode(row.manifest);
        const auto decoded = manifest_from_bytes(bytes);
        ASSERT_TRUE(decoded) << decoded.error().text();
        EXPECT_EQ(*decoded, row.manifest);
        EXPECT_EQ(encode(*decoded), bytes);
    }
}

TEST(Manifest, EncodedLayout) {
    const Manifest m{"Game", 1700000000, 10, 1, 52428800, {record("bin/a.exe", 10, FileHash::full(0xABCD))}};
    Payload expected;
    expected.text("Game").u64(1700000000).u64(10).u64(1).u64(52428800).u64(1);
    expected.text("bin/a.exe").u64(10).u32(0).u64(0xABCD);
    // Comparing with independently built bytes pins field order, widths and the tag value, which a
    // round trip alone would not.
    EXPECT_EQ(encode(m), wrap(expected));
}

TEST(Manifest, EncodedSizes) {
    const std::string ten = "0123456789";
    struct Row {
        const char* name;
        std::vector<FileRecord> files;
        std::size_t size;
    };
    // An empty manifest takes 4 magic + 1 version + 8 name length + 40 for five u64 fields + 8
    // digest = 61 bytes. A record with a ten-byte path is 8 + 10 + 8 size + 4 tag = 30 bytes, plus
    // 8 for a full digest or 80 for the sampled body.
    const Row rows[] = {
        {"empty", {}, 61},
        {"one_full", {record(ten, 1, FileHash::full(1))}, 61 + 38},
        {"one_sampled", {record(ten, 1, SAMPLED)}, 61 + 110},
        {"one_size_only", {record(ten, 1, FileHash::size_only())}, 61 + 30},
        {"one_of_each", {record(ten, 1, FileHash::full(1)), record(ten, 1, SAMPLED),
                         record(ten, 1, FileHash::size_only())}, 61 + 38 + 110 + 30},
    };
    for (const Row& row : rows) {
        Manifest m;
        m.files = row.files;
        EXPECT_EQ(encode(m).size(), row.size) << row.name;
    }
}

TEST(Manifest, DecoderErrorsInOrder) {
    const Payload empty_manifest = Payload().header("g", 0);
    Bytes appended = wrap(empty_manifest);
    // The decoder takes the last eight bytes as the digest, so one byte appended shifts it and the
    // checksum fails.
    appended.push_back(0);
    Bytes flipped_payload = wrap(empty_manifest);
    // Index 9 lies inside the game name's length field, so the flip is caught by the checksum
    // before that length is ever read.
    flipped_payload[9] ^= 0x40;

    struct Row {
        const char* name;
        Bytes data;
        std::string text;
    };
    const std::string eof = "Deserialization error: io error: unexpected end of file";
    const std::string short_text = "Deserialization error: io error: ";
    const std::string utf8 = "Deserialization error: string is not valid utf8: ";
    const auto path_bytes = [](std::string_view path) { return wrap(Payload().header("g", 1).full_record(path)); };
    // Thirteen bytes (magic, version, digest) is the least that passes the length check: the
    // twelve-byte rows fail there first, while the thirteen-byte version 2 row reaches the version
    // check before its wrong digest is looked at.
    const Row rows[] = {
        {"nothing", {}, "Manifest payload too short"},
        {"twelve_bytes_good_prefix", Bytes{'Q', 'N', 'T', 'S', 1, 0, 0, 0, 0, 0, 0, 0}, "Manifest payload too short"},
        {"twelve_bytes_garbage", Bytes(12, 0xFF), "Manifest payload too short"},
        {"bad_magic_and_version", wrap(empty_manifest, "QNTX", 9), "Invalid manifest magic header"},
        {"lower_case_magic", wrap(empty_manifest, "qnts"), "Invalid manifest magic header"},
        {"version_0", wrap(empty_manifest, "QNTS", 0), "Unsupported manifest version: 0"},
        {"version_2_bad_checksum", Bytes{'Q', 'N', 'T', 'S', 2, 1, 2, 3, 4, 5, 6, 7, 8},
         "Unsupported manifest version: 2"},
        {"version_255", wrap(empty_manifest, "QNTS", 255), "Unsupported manifest version: 255"},
        {"payload_byte_changed", flipped_payload, "Manifest payload checksum verification failed"},
        {"byte_appended_after_digest", appended, "Manifest payload checksum verification failed"},
        {"empty_payload", wrap(Payload()), eof},
        {"name_length_past_end", wrap(Payload().u64(3).raw("ab")), short_text},
        {"huge_name_length", wrap(Payload().u64(UINT64_MAX).raw("abc")), short_text},
        {"fixed_field_cut", wrap(Payload().text("g").u64(1).raw("\x01\x02\x03")), eof},
        {"count_3_with_two_records", wrap(Payload().header("g", 3).full_record("a").full_record("b")), eof},
        {"huge_record_count", wrap(Payload().header("g", UINT64_MAX).full_record("a")), eof},
        {"path_length_past_end", wrap(Payload().header("g", 1).u64(50).raw("short")), short_text},
        {"tag_3", wrap(Payload().header("g", 1).text("a").u64(1).u32(3)),
         "Deserialization error: invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"tag_max", wrap(Payload().header("g", 1).text("a").u64(1).u32(UINT32_MAX)),
         "Deserialization error: invalid value: integer `4294967295`, expected variant index 0 <= i < 3"},
        {"tag_cut", wrap(Payload().header("g", 1).text("a").u64(1).raw("\x01\x00")), eof},
        {"sampled_body_cut", wrap(Payload().header("g", 1).text("a").u64(1).u32(1).u64(1).u64(2)), eof},
        {"bad_game_name", wrap(Payload().header("ok\xfe", 0)), utf8 + "invalid utf-8 sequence of 1 bytes from index 2"},
        {"name_fault_before_tag_fault", wrap(Payload().header("\x80", 1).text("a").u64(1).u32(9)),
         utf8 + "invalid utf-8 sequence of 1 bytes from index 0"},
        {"lone_continuation", path_bytes("\x80"), utf8 + "invalid utf-8 sequence of 1 bytes from index 0"},
        {"invalid_byte", path_bytes("ab\xff" "cd"), utf8 + "invalid utf-8 sequence of 1 bytes from index 2"},
        {"overlong_two_bytes", path_bytes("\xc0\x80"), utf8 + "invalid utf-8 sequence of 1 bytes from index 0"},
        {"overlong_three_bytes", path_bytes("\xe0\x80\x80"), utf8 + "invalid utf-8 sequence of 1 bytes from index 0"},
        {"surrogate", path_bytes("a\xed\xa0\x80"), utf8 + "invalid utf-8 sequence of 1 bytes from index 1"},
        {"above_u10ffff", path_bytes("\xf4\x90\x80\x80"), utf8 + "invalid utf-8 sequence of 1 bytes from index 0"},
        {"bad_third_byte", path_bytes("\xe2\x82" "A"), utf8 + "invalid utf-8 sequence of 2 bytes from index 0"},
        {"bad_fourth_byte", path_bytes("x\xf0\x9f\x8e" "A"), utf8 + "invalid utf-8 sequence of 3 bytes from index 1"},
        {"bad_second_byte_at_end", path_bytes("ab\xe0\x80"), utf8 + "invalid utf-8 sequence of 1 bytes from index 2"},
        {"ends_inside_sequence", path_bytes("ab\xe2\x82"), utf8 + "incomplete utf-8 byte sequence from index 2"},
        {"ends_after_lead_byte", path_bytes("\xf0"), utf8 + "incomplete utf-8 byte sequence from index 0"},
    };
    // Each row is independent, so one wrong text does not hide the rest.
    for (const Row& row : rows) EXPECT_EQ(decode_error(row.data), row.text) << row.name;
}

TEST(Manifest, EveryChangedByteIsCaught) {
    const Manifest m{"g", 1, 2, 1, 3, {record("p.bin", 2, SAMPLED)}};
    const Bytes good = encode(m);
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0x01;
        // Bytes 0 to 3 are the magic; byte 4 is version 1, whose low bit flipped gives 0; every
        // later byte, the digest's included, breaks the checksum.
        const std::string expected = i < 4    ? "Invalid manifest magic header"
                                     : i == 4 ? "Unsupported manifest version: 0"
                                              : "Manifest payload checksum verification failed";
        EXPECT_EQ(decode_error(bad), expected) << "byte " << i;
    }
}

TEST(Manifest, AcceptedAsStored) {
    // Bytes left between the last record and the digest are covered by it and ignored.
    const auto with_trailer = manifest_from_bytes(wrap(Payload().header("g", 1).full_record("a.txt").raw("junk")));
    // The decoder stops after the counted records, so the four extra bytes neither fail nor appear
    // as a record.
    ASSERT_TRUE(with_trailer) << with_trailer.error().text();
    ASSERT_EQ(with_trailer->files.size(), 1u);
    // full_record's defaults give size 10 and digest 0xABCD.
    EXPECT_EQ(with_trailer->files[0], record("a.txt", 10, FileHash::full(0xABCD)));
    // A sized-only record for a huge file, a full hash for an empty one: not judged.
    const auto unjudged = manifest_from_bytes(wrap(Payload().header("g", 2).text("x").u64(UINT64_MAX).u32(2)
                                                       .text("y").u64(0).u32(1).raw(std::string(80, '\x07'))));
    // Tag 2 is size-only with no body and tag 1 is sampled with 80 body bytes; neither is checked
    // against the file size.
    ASSERT_TRUE(unjudged) << unjudged.error().text();
    EXPECT_EQ(unjudged->files[0].hash, FileHash::size_only());
    EXPECT_EQ(unjudged->files[1].hash.kind, FileHash::Kind::Sampled);
}

TEST(Manifest, EncoderRefusesTextThatCouldNotBeReadBack) {
    Manifest bad_name;
    bad_name.game_name = "G\xff";
    Manifest bad_path;
    bad_path.files = {record("ok/\xe2\x82", 1, FileHash::full(1))};
    // The encoder reports the same UTF-8 wording as the decoder, with indices into the offending
    // string: "ok/\xe2\x82" is cut short from index 3.
    EXPECT_EQ(manifest_to_bytes(bad_name).error().text(),
              "Serialization error: string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 1");
    EXPECT_EQ(manifest_to_bytes(bad_path).error().text(),
              "Serialization error: string is not valid utf8: incomplete utf-8 byte sequence from index 3");
}

TEST(Manifest, ErrorTexts) {
    struct Row {
        ManifestError error;
        std::string text;
    };
    const Row rows[] = {
        {ManifestError::serialization("x"), "Serialization error: x"},
        {ManifestError::deserialization("y"), "Deserialization error: y"},
        {ManifestError::invalid_magic(), "Invalid manifest magic header"},
        {ManifestError::unsupported_version(7), "Unsupported manifest version: 7"},
        {ManifestError::checksum_mismatch(), "Manifest payload checksum verification failed"},
        {ManifestError::payload_too_short(), "Manifest payload too short"},
        {ManifestError::from_io(custom_error(13, "Permission denied (os error 13)")), "I/O error: Permission denied (os error 13)"},
    };
    // text() puts the category in front of the detail and adds nothing else.
    for (const Row& row : rows) EXPECT_EQ(row.error.text(), row.text);
}

TEST(Manifest, UnixNowCountsSecondsSince1970) {
    const auto seconds = [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    // Two system_clock readings in whole seconds, truncated by duration_cast, bracket the call, so
    // a value counted in another unit or from another epoch falls outside the range.
    const std::uint64_t before = seconds();
    const std::uint64_t now = unix_now();
    const std::uint64_t after = seconds();
    // Whole seconds, not 100 ns units and not counted from 1601.
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

}  // namespace
}  // namespace qv
