/*
 * POSIX-only tests of the hasher against files that change after they are listed, plus read
 * limits, cancellation and a live comparison with the xxhsum tool. A file listed by scan_folder is
 * replaced by a fifo, a symlink, a directory or a folder link. Every hashing and verifying entry
 * point must then refuse it with the same error, whether given a folder path or an OpenFolder held
 * from before the swap. Read limits and stop timing are measured with the per-process counter from
 * bytes_read_so_far, on 1 TiB sparse files made by truncate. Tests skip when the counter or the
 * file system can't support them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <xxhash.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/hasher.h"
#include "core/scan.h"
#include "core/stop.h"
#include "platform/process.h"
#include "support.h"

// posix_spawn needs this to pass this process's environment on to xxhsum.
extern char** environ;

namespace qv {
namespace {

using test::bytes_read_so_far;
using test::hash_entry;
using test::pattern_bytes;
using test::TempDir;
using test::verify_entry;

constexpr std::uint64_t MiB = 1048576;

std::uint64_t one_shot(const std::vector<std::uint8_t>& bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// ---------------------------------------------------------------------------
// Files that change between the scan that lists them and the read.

// Makes `path` a sparse file of `size` bytes, keeping what it holds below that.
bool set_length(const std::filesystem::path& path, std::uint64_t size) {
    // truncate either extends the file with zeros or cuts its data. It returns false when the file
    // system refuses the size, and callers turn that into a skip.
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

// 2^40 bytes, far more than any of the tests may read, so reading it whole would show plainly in
// the counter.
constexpr std::uint64_t TiB = 1024 * 1024 * MiB;

TEST(Hasher, FileSwappedAfterTheScanIsRefusedNotFollowed) {
    enum class Swap { Fifo, LinkToDevZero, LinkOutside, Directory, FolderLinkOutside };
    struct Row {
        const char* name;
        Swap swap;
        const char* error;
    };
    const Row rows[] = {
        {"fifo", Swap::Fifo, "not a regular file"},
        {"link_to_dev_zero", Swap::LinkToDevZero, "not a regular file"},
        {"link_to_outside_file", Swap::LinkOutside, "not a regular file"},
        {"directory", Swap::Directory, "Is a directory (os error 21)"},
        {"folder_link_to_outside", Swap::FolderLinkOutside, "Not a directory (os error 20)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const auto game = dir.path() / "game";
        dir.write("game/data/a.bin", "recorded");
        dir.write("outside/data/a.bin", "outside!");  // same size as the file it replaces
        // With an empty ignore list, the one file is listed with its size of 8 bytes.
        const auto scanned = scan_folder(game, build_ignore_matcher({}));
        ASSERT_TRUE(scanned);
        ASSERT_EQ(scanned->size(), 1u);
        const ScannedFile& file = scanned->front();
        const auto full_path = game / file.relative_path;
        const OpenFolder held(game);  // as a run holds it, from before the swap

        // The swap happens after both the scan and the folder open, so every result rests on
        // checks made when the file is read, not on the scan.
        std::filesystem::remove(full_path);
        switch (row.swap) {
            case Swap::Fifo: ASSERT_EQ(::mkfifo(full_path.c_str(), 0600), 0); break;
            case Swap::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", full_path); break;
            case Swap::LinkOutside: std::filesystem::create_symlink(dir.path() / "outside/data/a.bin", full_path); break;
            case Swap::Directory: std::filesystem::create_directory(full_path); break;
            case Swap::FolderLinkOutside:
                // Replaces the folder between the root and the file. The last component is then an
                // ordinary file, but the path to it leaves the root.
                std::filesystem::remove(game / "data");
                std::filesystem::create_directory_symlink(dir.path() / "outside/data", game / "data");
                break;
        }

        // Full is the record the unchanged file would match. The sampled record's digests don't
        // matter, because the open must fail first.
        const FileHash full = FileHash::full(one_shot({'r', 'e', 'c', 'o', 'r', 'd', 'e', 'd'}));
        const FileHash sampled = FileHash::sampled(1, {}, 2);
        // Turns a result into its error text, or "no error", so an accepted file fails the
        // comparison with a readable value.
        auto error_of = [](const auto& result) { return result ? std::string("no error") : result.error().text(); };
        // The folder held after the swap, and before it as a run holds it.
        EXPECT_EQ(error_of(hash_entry(game, file.record_path, file.size, false)), row.error);
        // Fast mode at FULL_HASH_LIMIT still reads, because that size is sampled, so it must be
        // refused too.
        EXPECT_EQ(error_of(hash_entry(game, file.record_path, FULL_HASH_LIMIT, true)), row.error);
        EXPECT_EQ(error_of(verify_entry(game, file.record_path, full, file.size)), row.error);
        EXPECT_EQ(error_of(verify_entry(game, file.record_path, sampled, FULL_HASH_LIMIT)), row.error);
        EXPECT_EQ(error_of(hash_file_entry(held, file.relative_path, file.record_path, file.size, false)), row.error);
        EXPECT_EQ(error_of(hash_file_entry(held, file.relative_path, file.record_path, FULL_HASH_LIMIT, true)),
                  row.error);
        EXPECT_EQ(error_of(verify_file_entry(held, file.relative_path, full, file.size)), row.error);
        EXPECT_EQ(error_of(verify_file_entry(held, file.relative_path, sampled, FULL_HASH_LIMIT)), row.error);
        // Given a whole path, only its last component is held to that rule.
        if (row.swap != Swap::FolderLinkOutside) {
            EXPECT_EQ(error_of(hash_file(full_path)), row.error);
        }
    }
}

TEST(Hasher, ScannedRootThatIsALinkToAFileStillOpens) {
    TempDir dir;
    const auto target = dir.write("game.bin", "content");
    const auto link = dir.path() / "link.bin";
    // The scan root is itself a symlink to a regular file. The scan lists that one file, and
    // hash_file_entry must open it through the link and give the target's digest; 7 is the length
    // of "content".
    std::filesystem::create_symlink(target, link);
    const auto scanned = scan_folder(link, build_ignore_matcher({}));
    ASSERT_TRUE(scanned);
    ASSERT_EQ(scanned->size(), 1u);
    EXPECT_EQ(hash_file_entry(OpenFolder(link), scanned->front().relative_path, scanned->front().record_path, 7, false),
              FileHash::full(*hash_file(target)));
}

TEST(Hasher, ReadsNoFurtherThanTheListedSize) {
    if (!bytes_read_so_far()) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    const std::string recorded = "0123456789";
    const std::uint64_t size = recorded.size();
    const FileHash stored = FileHash::full(XXH3_64bits(recorded.data(), recorded.size()));
    struct Row {
        const char* name;
        std::function<bool(const std::filesystem::path&)> change;
        bool verifies;
        std::string hashed;  // the bytes a create now records for the listed size
    };
    // A full record of the 10 recorded bytes. Growing the file, even by one byte, makes verify
    // fail, while a new hash still covers only the first 10 bytes. A truncated file hashes what is
    // left.
    const Row rows[] = {
        {"unchanged", [](const auto&) { return true; }, true, recorded},
        {"grown_to_a_tebibyte", [](const auto& f) { return set_length(f, TiB); }, false, recorded},
        {"grown_by_one_byte", [&](const auto& f) { return set_length(f, size + 1); }, false, recorded},
        {"truncated", [](const auto& f) { return set_length(f, 4); }, false, "0123"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const auto file = dir.write("data/f.bin", recorded);
        // GTEST_SKIP returns from the whole test, so any rows after a refused size are skipped as
        // well.
        if (!row.change(file)) GTEST_SKIP() << "this file system cannot hold a sparse file that large";
        const auto before = bytes_read_so_far();
        EXPECT_EQ(verify_entry(dir.path(), "data/f.bin", stored, size), row.verifies);
        EXPECT_EQ(hash_entry(dir.path(), "data/f.bin", size, false),
                  FileHash::full(XXH3_64bits(row.hashed.data(), row.hashed.size())));
        // Staying under 64 KiB for verify and hash together, even on the 1 TiB file, shows that
        // neither reads past the listed size.
        EXPECT_LT(*bytes_read_so_far() - *before, 64 * 1024u);
    }
}

TEST(Hasher, StopRequestEndsEveryReadWithCancelled) {
    if (!bytes_read_so_far()) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    TempDir dir;
    const auto file = dir.write("big.bin", "x");
    if (!set_length(file, TiB)) GTEST_SKIP() << "this file system cannot hold a sparse file that large";
    StopSource source;
    // Stop is requested before any call, so each call must end before reading its first chunk.
    source.request_stop();
    const StopToken stop = source.get_token();
    const FileHash sampled = FileHash::sampled(1, {}, 2);

    struct Row {
        const char* name;
        std::function<std::optional<IoError>()> call;
    };
    // Wraps the IoError, or gives nullopt when the call succeeded, which then fails the ASSERT
    // below.
    auto error_of = [](const auto& result) { return result ? std::nullopt : std::optional<IoError>(result.error()); };
    // 40 MiB is below FULL_HASH_LIMIT, so those rows read in full; TiB rows are sampled. Both
    // sizes lie within the 1 TiB file.
    const Row rows[] = {
        {"hash_file", [&] { return error_of(hash_file(file, stop)); }},
        {"entry_full", [&] { return error_of(hash_entry(dir.path(), "big.bin", 40 * MiB, false, stop)); }},
        {"entry_sampled", [&] { return error_of(hash_entry(dir.path(), "big.bin", TiB, false, stop)); }},
        {"verify_full", [&] { return error_of(verify_entry(dir.path(), "big.bin", FileHash::full(1), 40 * MiB, stop)); }},
        {"verify_sampled", [&] { return error_of(verify_entry(dir.path(), "big.bin", sampled, TiB, stop)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = bytes_read_so_far();
        const auto error = row.call();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->cancelled());
        EXPECT_EQ(error->text(), "operation cancelled by user");
        EXPECT_LT(*bytes_read_so_far() - *before, 4096u);
    }
    // A size-only record needs no read, so there is nothing to stop.
    EXPECT_EQ(verify_entry(dir.path(), "big.bin", FileHash::size_only(), TiB, stop), true);
}

TEST(Hasher, StopDuringAHugeReadEndsItWithinOneChunk) {
    if (!bytes_read_so_far()) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    TempDir dir;
    const auto file = dir.write("huge.bin", "x");
    if (!set_length(file, TiB)) GTEST_SKIP() << "this file system cannot hold a sparse file that large";
    StopSource source;
    // Written only by the reader thread; the join below orders that write before the main thread
    // reads it.
    std::optional<IoResult<std::uint64_t>> result;
    const auto start = *bytes_read_so_far();
    // Hashes the whole 1 TiB file, a read long enough that the stop lands in the middle of it.
    std::thread reader([&] { result = hash_file(file, source.get_token()); });
    // Wait until the read is well under way; the bound below is in chunks, not time.
    while (*bytes_read_so_far() - start < 8 * HASH_BUFFER_SIZE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    source.request_stop();
    // The counter is taken right after the stop. The reader may finish only the chunk in flight,
    // plus a page of slack for the counter's own reads.
    const auto at_stop = *bytes_read_so_far();
    reader.join();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().cancelled());
    EXPECT_LE(*bytes_read_so_far() - at_stop, HASH_BUFFER_SIZE + 4096);
}


// ---------------------------------------------------------------------------
// Live cross-check against the reference tool.


// The digest that `xxhsum -H3 <file>` prints, as a number.
std::uint64_t reference_digest(const std::string& tool, const std::filesystem::path& file) {
    int out[2];
    // Any failure before the spawn returns 0, which cannot equal a result the test compares it
    // with.
    if (::pipe(out) != 0) return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to the write end of the pipe.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child closes its copy of the read end, so it holds only the write end.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // xxhsum prints a progress line on stderr, so stderr goes to /dev/null to keep it out of the
    // parsed output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);  // its progress line
    // argv needs mutable char*, so the strings are copied into locals that outlive the spawn.
    std::string a0 = tool, a1 = "-H3", a2 = file.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[512];
    // The pipe is drained before waitpid, so a child that fills the pipe is never stuck behind a
    // parent that is waiting for it.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    // When the spawn failed, the pipe has already read empty. Every failure returns 0.
    if (spawned != 0) return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // "XXH3 (<file>) = <16 hex digits>"
    const auto eq = text.rfind("= ");
    // The digits after the last "= " are parsed as hex, and strtoull stops at the trailing
    // newline.
    return eq == std::string::npos ? 0 : std::strtoull(text.c_str() + eq + 2, nullptr, 16);
}

TEST(Hasher, MatchesTheReferenceTool) {
    const auto tool = find_program("xxhsum");
    if (!tool) GTEST_SKIP() << "xxhsum not on PATH (scripts/deps.sh installs it)";
    // 3 bytes over FULL_HASH_LIMIT, so hash_file hashes the file whole and hash_entry gives a
    // sampled record for the same bytes.
    const std::uint64_t size = FULL_HASH_LIMIT + 3;
    const auto bytes = pattern_bytes(size, 11);
    TempDir dir;
    const auto file = dir.write("live.bin", bytes);
    EXPECT_EQ(hash_file(file), reference_digest(tool->string(), file));

    const auto sampled = hash_entry(dir.path(), "live.bin", size, false);
    ASSERT_TRUE(sampled);
    ASSERT_EQ(sampled->kind, FileHash::Kind::Sampled);
    const auto offsets = sample_offsets(size);
    struct Piece {
        std::uint64_t offset, length, digest;
    };
    // Lists each piece with its offset, its length and the digest that hash_entry stored, in
    // order: head, samples, tail.
    std::vector<Piece> pieces = {{0, EDGE_SAMPLE_SIZE, sampled->head}};
    for (std::size_t i = 0; i < SAMPLE_COUNT; ++i) pieces.push_back({offsets[i], HASH_BUFFER_SIZE, sampled->samples[i]});
    pieces.push_back({tail_offset(size), EDGE_SAMPLE_SIZE, sampled->tail});
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        const auto& p = pieces[i];
        // Each piece is written alone to piece.bin, overwritten every time, so xxhsum hashes
        // exactly that range. At this size every piece lies wholly within the file.
        const auto piece_file = dir.write("piece.bin", std::string_view(reinterpret_cast<const char*>(bytes.data() + p.offset),
                                                                         static_cast<std::size_t>(p.length)));
        EXPECT_EQ(p.digest, reference_digest(tool->string(), piece_file));
    }
}

}  // namespace
}  // namespace qv
