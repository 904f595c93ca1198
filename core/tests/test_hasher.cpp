/*
 * Tests the file hasher against frozen XXH3-64 digests and against one-shot hashes of the same
 * bytes held in memory. It covers whole-file hashing, the choice between full, sampled and
 * size-only records, the offsets of sampled pieces, ranges clamped to the file's real end, error
 * reporting, and how many bytes a sampled verify reads. Each expected value is built from
 * pattern_bytes and then compared with what hash_file, hash_entry and verify_entry return for the
 * same bytes on disk. A sampled record is a head, SAMPLE_COUNT pieces and a tail. Their positions
 * come from the recorded size, not from the file's current length.
 */
#include "core/hasher.h"
#include "core/scan.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support.h"

namespace qv {
namespace {

using test::bytes_read_so_far;
using test::hash_entry;
using test::pattern_bytes;
using test::TempDir;
using test::verify_entry;

constexpr std::uint64_t MiB = 1048576;
constexpr std::uint64_t EMPTY_DIGEST = 0x2d06800538d394c2;  // XXH3-64 of zero bytes

// Reference hash of a byte range, clamped the way the hasher clamps reads. An offset past the end
// becomes the end, and the length shrinks to what remains. So a range that starts past the data
// hashes zero bytes and gives EMPTY_DIGEST. The defaults hash the whole vector.
std::uint64_t one_shot(const std::vector<std::uint8_t>& bytes, std::uint64_t offset = 0,
                       std::uint64_t length = UINT64_MAX) {
    offset = std::min<std::uint64_t>(offset, bytes.size());
    // The offset is clamped first so that bytes.size() - offset cannot underflow.
    length = std::min<std::uint64_t>(length, bytes.size() - offset);
    return XXH3_64bits(bytes.data() + offset, length);
}

// The expected `Sampled` hash of `bytes` recorded with `size`, each piece hashed one-shot.
FileHash sampled_of(const std::vector<std::uint8_t>& bytes, std::uint64_t size) {
    std::array<std::uint64_t, SAMPLE_COUNT> samples{};
    // Offsets come from the recorded size, so a file that has since grown or shrunk is sampled
    // where the record expects.
    const auto offsets = sample_offsets(size);
    for (std::size_t i = 0; i < SAMPLE_COUNT; ++i) samples[i] = one_shot(bytes, offsets[i], HASH_BUFFER_SIZE);
    // The head is the first EDGE_SAMPLE_SIZE bytes and the tail starts at tail_offset(size). Each
    // sample is HASH_BUFFER_SIZE bytes, clamped by one_shot like the hasher's reads.
    return FileHash::sampled(one_shot(bytes, 0, EDGE_SAMPLE_SIZE), samples,
                             one_shot(bytes, tail_offset(size), EDGE_SAMPLE_SIZE));
}

// Creates an empty file and then extends it, so every byte reads as zero without any data being
// written, even at 50 MiB and above.
void make_sparse(const std::filesystem::path& path, std::uint64_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
}

// ---------------------------------------------------------------------------
// Frozen digests of the first `size` bytes of pattern_bytes(50 MiB, seed 1),
// computed once with the public XXH3-64 reference (`xxhsum -H3`). When a row
// fails, the code is wrong, not the row. Rows run from the largest down: one
// file is written and then cut to each size.

struct DigestVector {
    const char* name;
    std::uint64_t size;
    std::uint64_t full;
    // head, pieces 1 to 8, tail; only for sizes a sampled record may have
    std::optional<std::array<std::uint64_t, 10>> pieces;
};

// Sizes sit on either side of FULL_HASH_LIMIT, the sampling threshold and the 1 MiB buffer, and
// also cover one byte and zero.
const DigestVector DIGEST_VECTORS[] = {
    {"full_hash_limit", 52428800, 0xcd53edf170bba2ac,
     std::array<std::uint64_t, 10>{0x268b182c63cac732, 0x96f0f46c798c771d, 0x8d5900231ae9af2a, 0x449316dd576fbb5a,
                                   0xdb32fa40cd53cccd, 0x25434ce080c37999, 0x695536e6d2a75b6c, 0x7bfb1ba35c5282b6,
                                   0x836f88f29693cdcb, 0x8b08786e99d2875f}},
    {"full_hash_limit_minus_1", 52428799, 0xcd1a8b1ab631a633,
     std::array<std::uint64_t, 10>{0x268b182c63cac732, 0x96f0f46c798c771d, 0x8d5900231ae9af2a, 0x449316dd576fbb5a,
                                   0xdb32fa40cd53cccd, 0x0ac91ac5a682949d, 0x24d26fe2fd9f0beb, 0x56bd52f53074e5da,
                                   0x0048d747c49c0eb8, 0xecf4641bc608b1ae}},
    {"sampling_threshold_plus_1", 16777217, 0xa0c417afe6aa1e1e,
     std::array<std::uint64_t, 10>{0x268b182c63cac732, 0xc174ca732d1c3b39, 0xc174ca732d1c3b39, 0x12bd8745d3ad2ea2,
                                   0x31ed77258c3cc57a, 0x0dbf817a603bfd72, 0x334cab3b352f257c, 0xf1b9c2da8c8529d6,
                                   0xf1b9c2da8c8529d6, 0xdc32e3727f2ca1aa}},
    {"sampling_threshold", 16777216, 0xb2b0279b0a43ea74, std::nullopt},
    {"buffer_plus_1", 1048577, 0xd0f00aff2e55cb6a, std::nullopt},
    {"buffer", 1048576, 0xa86d6d3da4a18406, std::nullopt},
    {"buffer_minus_1", 1048575, 0xe3118599e1fb72e0, std::nullopt},
    {"bytes_241", 241, 0xc5fb280b57773fe4, std::nullopt},
    {"bytes_240", 240, 0x26143d03459994c3, std::nullopt},
    {"one_byte", 1, 0xcbaa0f6724ae8b0a, std::nullopt},
    {"empty", 0, EMPTY_DIGEST, std::nullopt},
};

TEST(Hasher, FrozenDigestVectors) {
    // pattern_bytes with seed 1 must still produce the bytes the table was frozen from; the
    // in-memory check in the loop fails first if it does not.
    const auto bytes = pattern_bytes(static_cast<std::size_t>(FULL_HASH_LIMIT), 1);
    TempDir dir;
    const auto file = dir.write("vector.bin", bytes);
    for (const DigestVector& v : DIGEST_VECTORS) {
        SCOPED_TRACE(v.name);
        // Truncation keeps exactly the first v.size bytes, the prefix each row's digests were
        // taken over.
        std::filesystem::resize_file(file, v.size);

        // One-shot over memory: guards the vector table and the test data themselves.
        EXPECT_EQ(XXH3_64bits(bytes.data(), v.size), v.full);
        // Streamed through the 1 MiB reader, whole and as one range of the recorded size.
        EXPECT_EQ(hash_file(file), v.full);
        EXPECT_EQ(verify_entry(dir.path(), "vector.bin", FileHash::full(v.full), v.size), true);

        // Default-constructed. It is only read when v.pieces is set, and every row at or above
        // FULL_HASH_LIMIT carries pieces.
        FileHash sampled;
        if (v.pieces) {
            const auto& p = *v.pieces;
            sampled = FileHash::sampled(p[0], {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}, p[9]);
        }
        // At or above FULL_HASH_LIMIT a new hash is sampled. Below it, including the two rows that
        // carry pieces under the limit, a new hash is full.
        const FileHash entry = v.size >= FULL_HASH_LIMIT ? sampled : FileHash::full(v.full);
        EXPECT_EQ(hash_entry(dir.path(), "vector.bin", v.size, false), entry);
        // Rows without pieces are sizes no sampled record may have, so there is no sampled verify
        // to check.
        if (!v.pieces) continue;
        // A baseline may hold sampled records from SAMPLING_THRESHOLD up: each
        // piece is read and checked, so the frozen pieces verify and any one
        // of them changed does not.
        EXPECT_EQ(verify_entry(dir.path(), "vector.bin", sampled, v.size), true);
        // Flips the low bit of one piece at a time. Index 0 is the head, 1 to SAMPLE_COUNT are the
        // samples, and SAMPLE_COUNT + 1 is the tail, so the 10-element array covers 8 samples.
        for (std::size_t piece = 0; piece < v.pieces->size(); ++piece) {
            FileHash changed = sampled;
            if (piece == 0) changed.head ^= 1;
            if (piece >= 1 && piece <= SAMPLE_COUNT) changed.samples[piece - 1] ^= 1;
            if (piece == SAMPLE_COUNT + 1) changed.tail ^= 1;
            EXPECT_EQ(verify_entry(dir.path(), "vector.bin", changed, v.size), false) << "piece " << piece;
        }
    }
}

// Pins sample_offsets and tail_offset to exact numbers. Across the rows, the tail is always size −
// 4 MiB; for example, 41943040 − 4194304 = 37748736.
TEST(Hasher, SampleOffsetsFollowTheWorkedExamples) {
    struct Row {
        const char* name;
        std::uint64_t size;
        std::array<std::uint64_t, 8> pieces;
        std::uint64_t tail;
    };
    // Piece i sits at i ninths of the size, rounded down, held between 4 MiB and size − 5 MiB. At
    // 40 MiB, piece 1 is 41943040 / 9 = 4660337, and piece 8 is held at 36700160. At 18 MiB, piece
    // 1 (2 MiB by ninths) rises to 4 MiB and piece 7 (14 MiB) drops to 13 MiB.
    const Row rows[] = {
        {"mib_18", 18874368,
         {4194304, 4194304, 6291456, 8388608, 10485760, 12582912, 13631488, 13631488}, 14680064},
        {"mib_40", 41943040,
         {4660337, 9320675, 13981013, 18641351, 23301688, 27962026, 32622364, 36700160}, 37748736},
        {"mib_100", 104857600,
         {11650844, 23301688, 34952533, 46603377, 58254222, 69905066, 81555911, 93206755}, 100663296},
        // Below 5 MiB and 4 MiB the subtractions saturate at 0.
        {"small_saturates", 3 * MiB, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        // i * S must not wrap around for the largest sizes.
        {"largest_size_no_wrap", UINT64_MAX,
         {2049638230412172401u, 4099276460824344803u, 6148914691236517205u, 8198552921648689606u,
          10248191152060862008u, 12297829382473034410u, 14347467612885206811u, 16397105843297379213u},
         18446744073705357311u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sample_offsets(row.size), row.pieces);
        EXPECT_EQ(tail_offset(row.size), row.tail);
    }
}

// A record states more bytes than the file now holds: every range of the
// hash ends at the end of the file, and a range that starts past it hashes nothing.
TEST(Hasher, RangesClampAtTheEndOfTheFile) {
    // 3 MiB + 5 bytes is shorter than the 4 MiB of the crosses_end row, so that row's range runs
    // past the end of the file.
    const auto bytes = pattern_bytes(3 * MiB + 5, 3);
    TempDir dir;
    dir.write("r.bin", bytes);
    std::array<std::uint64_t, SAMPLE_COUNT> nothing{};
    nothing.fill(EMPTY_DIGEST);
    // The head crosses the end; the samples and the tail start past it.
    const FileHash head_only = FileHash::sampled(one_shot(bytes), nothing, EMPTY_DIGEST);
    struct Row {
        const char* name;
        std::uint64_t size;
        FileHash hash;
    };
    // Sizes below FULL_HASH_LIMIT give Full records, and a zero length hashes nothing even though
    // the file has data. A 1 TiB record hashes the same as a 50 MiB one, because only the head
    // overlaps the file.
    const Row rows[] = {
        {"inside", 2 * MiB + 17, FileHash::full(one_shot(bytes, 0, 2 * MiB + 17))},
        {"zero_length", 0, FileHash::full(EMPTY_DIGEST)},
        {"crosses_end", 4 * MiB, FileHash::full(one_shot(bytes))},
        {"sampled", FULL_HASH_LIMIT, head_only},
        {"sampled_far_past_end", 1ull << 40, head_only},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hash_entry(dir.path(), "r.bin", row.size, false), row.hash);
    }
}

TEST(Hasher, HashFileEntryChoosesTheKind) {
    struct Row {
        const char* name;
        const char* record_path;
        std::uint64_t size;
        bool fast;
        bool on_disk;  // SizeOnly rows have no file: proof that it is not touched
        FileHash::Kind kind;
    };
    using K = FileHash::Kind;
    // Fast mode skips reading only non-critical files below FULL_HASH_LIMIT. Sampled sizes are
    // read in either mode. Names ending in .exe, .asi, .json or .ini are fully hashed in fast mode
    // whatever their case, even when empty.
    const Row rows[] = {
        {"under_limit_normal", "data/level01.pak", FULL_HASH_LIMIT - 1, false, true, K::Full},
        {"under_limit_fast", "data/level01.pak", FULL_HASH_LIMIT - 1, true, false, K::SizeOnly},
        {"at_limit_normal", "data/big.pak", FULL_HASH_LIMIT, false, true, K::Sampled},
        {"at_limit_fast", "data/big.pak", FULL_HASH_LIMIT, true, true, K::Sampled},
        {"exe_any_case_fast", "bin/Game.EXE", 4096, true, true, K::Full},
        {"asi_fast", "plugins/x.asi", 4096, true, true, K::Full},
        {"json_any_case_fast", "settings.Json", 4096, true, true, K::Full},
        {"empty_normal", "empty.dat", 0, false, true, K::Full},
        {"empty_fast", "empty.dat", 0, true, false, K::SizeOnly},
        {"empty_critical_fast", "empty.ini", 0, true, true, K::Full},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh folder, so a file left by one row cannot satisfy another.
        TempDir dir;
        const auto file = dir.path() / row.record_path;
        // The file is sparse, so the 50 MiB rows write no data; a sampled read of the zeros still
        // succeeds.
        if (row.on_disk) make_sparse(file, row.size);
        const auto got = hash_entry(dir.path(), row.record_path, row.size, row.fast);
        // ASSERT rather than EXPECT, because got is dereferenced below.
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(got->kind, row.kind);
        if (row.kind == K::Full) {
            // A Full record must equal a plain whole-file hash; for an empty file that is the
            // fixed EMPTY_DIGEST.
            EXPECT_EQ(got->digest, hash_file(file));
            if (row.size == 0) {
                EXPECT_EQ(got->digest, EMPTY_DIGEST);
            }
        }
    }
}

TEST(Hasher, HashFileEntryByNativePath) {
    // Names that are not UTF-8 are opened by their own bytes and judged by their extension.
    TempDir dir;
    // Only the exe is created. The pak never exists, so a size-only answer for it shows nothing
    // was opened.
    const std::string exe = "bad\xff/Game\xfe.exe";
    const std::string pak = "bad\xff/level\xfe.pak";
    make_sparse(dir.path() / exe, 100);
    // Calls hash_file_entry directly with an OpenFolder and the raw native path. The manifest path
    // is derived from the native bytes, and fast mode is on so the extension decides between Full
    // and SizeOnly.
    const auto by_native = [](const std::filesystem::path& folder, const std::string& name) {
        const std::filesystem::path native(name);
        return hash_file_entry(OpenFolder(folder), native, to_manifest_path(native.native()), 100, true);
    };
    const auto critical = by_native(dir.path(), exe);
    ASSERT_TRUE(critical) << critical.error().text();
    EXPECT_EQ(*critical, FileHash::full(*hash_file(dir.path() / exe)));
    EXPECT_EQ(by_native(dir.path(), pak), FileHash::size_only());
    // A folder given with a trailing separator joins the same way.
    EXPECT_EQ(by_native(dir.path().string() + "/", exe), *critical);
}

TEST(Hasher, IsCriticalFile) {
    struct Row {
        const char* name;
        std::string_view path;
        bool critical;
    };
    const Row rows[] = {
        {"exe", "game.exe", true},
        {"upper_dll", "GAME.DLL", true},
        {"nested_yaml", "a/b/config.yaml", true},
        {"last_extension_counts", "archive.tar.json", true},
        {"backslash_separator", "a\\b\\x.Cfg", true},
        {"all_listed", "a.asi", true},
        {"toml", "b.toml", true},
        {"bat", "c.bat", true},
        {"cmd", "d.CMD", true},
        {"xml", "e.xml", true},
        {"leading_dot_only", ".ini", false},
        {"two_leading_dots", "..ini", true},
        {"ends_in_dot", "config.", false},
        {"longer_extension", "x.jsonx", false},
        {"unlisted_yml", "a.yml", false},
        {"extension_on_folder", "dir.exe/readme", false},
        {"txt", "readme.txt", false},
        {"empty", "", false},
        {"dot_dot", "game.exe/..", false},
        {"trailing_separator", "bin/game.exe/", true},
        {"invalid_utf8_extension", "x.ex\xff", false},
        {"no_extension", "Makefile", false},
    };
    for (const Row& row : rows) EXPECT_EQ(is_critical_file(row.path), row.critical) << row.name;
}

TEST(Hasher, OsErrorsAreReturned) {
    TempDir dir;
    const auto missing = dir.path() / "gone.bin";
    // Errors are compared by text, so each function must pass the OS error through rather than a
    // different or generic one.
    const std::string not_found = os_error(not_found_code()).text();
    // The digests in this record don't matter, because the open fails before any piece is
    // compared.
    const FileHash sampled = FileHash::sampled(1, {}, 2);

    EXPECT_EQ(hash_file(missing).error().text(), not_found);
    EXPECT_EQ(hash_entry(dir.path(), "gone.bin", 10, false).error().text(), not_found);
    // Fast mode still opens the file at FULL_HASH_LIMIT, because that size is sampled.
    EXPECT_EQ(hash_entry(dir.path(), "gone.bin", FULL_HASH_LIMIT, true).error().text(), not_found);
    EXPECT_TRUE(hash_entry(dir.path(), "gone.bin", 10, false).error().not_found());
    EXPECT_EQ(verify_entry(dir.path(), "gone.bin", FileHash::full(1), 10).error().text(), not_found);
    EXPECT_EQ(verify_entry(dir.path(), "gone.bin", sampled, 100 * MiB).error().text(), not_found);
    // A stored size-only record needs no file at all.
    EXPECT_EQ(verify_entry(dir.path(), "gone.bin", FileHash::size_only(), 10), true);
    // A read error (not an open error) ends the hash the same way.
    EXPECT_EQ(hash_file(dir.path()).error().text(), os_error(is_directory_code()).text());
}

TEST(Hasher, GrownFileHashesWhatIsThereButSamplesByRecordedSize) {
    const std::uint64_t recorded = FULL_HASH_LIMIT;
    // The file is 3 MiB longer than its record.
    const auto bytes = pattern_bytes(recorded + 3 * MiB, 5);
    TempDir dir;
    const auto file = dir.write("grown.bin", bytes);
    EXPECT_EQ(hash_file(file), one_shot(bytes));
    EXPECT_EQ(hash_entry(dir.path(), "grown.bin", recorded, false), sampled_of(bytes, recorded));
    // Sampling by the file's actual length gives a different record, so the check above would
    // catch a hasher that used the file's length instead of the recorded size.
    EXPECT_NE(sampled_of(bytes, recorded), sampled_of(bytes, bytes.size()));
}

TEST(Hasher, SampledVerifySeesOnlyItsPieces) {
    // Zeros of 20 MiB; piece 2 ends at 5708913 and piece 3 starts at 6990506.
    const std::uint64_t size = 20 * MiB;
    struct Row {
        const char* name;
        std::uint64_t changed_offset;
        bool matches;
    };
    // 12000000 falls inside piece 5, which starts at 11650844 and runs 1 MiB. size − 1 falls
    // inside the tail.
    const Row rows[] = {
        {"head_changed", 0, false},
        {"piece_5_changed", 12000000, false},
        {"tail_changed", size - 1, false},
        {"gap_between_pieces_unseen", 6000000, true},
    };
    TempDir dir;
    const auto file = dir.path() / "zeros.bin";
    make_sparse(file, size);
    // The stored record of an all-zero 20 MiB file, which the sparse file matches before a byte is
    // changed.
    const FileHash stored = sampled_of(std::vector<std::uint8_t>(size), size);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Recreated for each row, so only that row's byte is non-zero; the file is removed at the
        // end of the row.
        make_sparse(file, size);
        {
            // Scoped so the stream flushes and closes before verify reads the file.
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(row.changed_offset));
            f.put('\x01');
        }
        EXPECT_EQ(verify_entry(dir.path(), "zeros.bin", stored, size), row.matches);
        std::filesystem::remove(file);
    }
}

TEST(Hasher, SampledVerifyStopsAtTheFirstDifference) {
    // bytes_read_so_far gives no value where there is no per-process read counter, and then the
    // byte bounds cannot be checked.
    if (!bytes_read_so_far()) GTEST_SKIP() << "no counter of the bytes this process reads";
    const std::uint64_t size = 20 * MiB;
    TempDir dir;
    const auto bytes = pattern_bytes(size, 13);
    dir.write("s.bin", bytes);
    // Hashing a 1 MiB probe must move the counter by at least 1 MiB; otherwise the counter is not
    // seeing this process's file reads.
    const auto probe_before = bytes_read_so_far();
    ASSERT_TRUE(hash_file(dir.write("probe.bin", pattern_bytes(MiB, 1))));
    if (*bytes_read_so_far() - *probe_before < MiB)
        GTEST_SKIP() << "the counter does not see this program's reads";
    const FileHash good = sampled_of(bytes, size);
    struct Row {
        const char* name;
        int differing_piece;  // 0 head, 1 to 8 samples, 9 tail, -1 none
        bool matches;
        std::uint64_t bytes_read;
    };
    // The byte counts show the read order and the early stop: the 4 MiB head first, then each 1
    // MiB sample, then the tail. A difference in sample 1 stops after 4 + 1 = 5 MiB and in sample
    // 8 after 4 + 8 = 12 MiB. A tail difference costs the full SAMPLED_HASH_BYTES, because the
    // tail is read last.
    const Row rows[] = {
        {"head_differs", 0, false, 4 * MiB},
        {"first_sample_differs", 1, false, 5 * MiB},
        {"last_sample_differs", 8, false, 12 * MiB},
        {"tail_differs", 9, false, SAMPLED_HASH_BYTES},
        {"all_agree", -1, true, SAMPLED_HASH_BYTES},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileHash stored = good;
        if (row.differing_piece == 0) stored.head ^= 1;
        if (row.differing_piece >= 1 && row.differing_piece <= 8) stored.samples[row.differing_piece - 1] ^= 1;
        if (row.differing_piece == 9) stored.tail ^= 1;
        const auto before = bytes_read_so_far();
        EXPECT_EQ(verify_entry(dir.path(), "s.bin", stored, size), row.matches);
        const auto after = bytes_read_so_far();
        // Reading procfs itself adds a few hundred bytes.
        EXPECT_GE(*after - *before, row.bytes_read);
        // One page of slack allows for the procfs reads but still fails if another whole piece is
        // read.
        EXPECT_LT(*after - *before, row.bytes_read + 4096);
    }
}

// The look-ahead of a run counts bytes by entry_read_bytes: it must name what
// hash_file_entry actually reads.
TEST(Hasher, EntryReadBytesFollowsTheEntryRule) {
    TempDir dir;
    // Sizes cover empty, small, just below FULL_HASH_LIMIT and at it, for a non-critical and a
    // critical name, in both modes.
    const std::uint64_t sizes[] = {0, 5, FULL_HASH_LIMIT - 1, FULL_HASH_LIMIT};
    for (const char* name : {"data.pak", "game.exe"}) {
        for (std::uint64_t size : sizes) {
            // The file is resized in place for each size, so it exists even when the rule reads
            // nothing.
            make_sparse(dir.path() / name, size);
            for (bool fast : {false, true}) {
                auto hash = hash_entry(dir.path(), name, size, fast);
                ASSERT_TRUE(hash.has_value());
                // The expected byte count follows the kind actually returned: nothing for
                // SizeOnly, the fixed SAMPLED_HASH_BYTES for Sampled, and the whole recorded size
                // for Full.
                const std::uint64_t read = hash->kind == FileHash::Kind::SizeOnly  ? 0
                                           : hash->kind == FileHash::Kind::Sampled ? SAMPLED_HASH_BYTES
                                                                                   : size;
                EXPECT_EQ(entry_read_bytes(name, size, fast), read) << name << " " << size << " fast " << fast;
            }
        }
    }
}

}  // namespace
}  // namespace qv
