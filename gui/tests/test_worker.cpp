// The run itself, without a window: what create, verify and update read and
// write, cancellation between files, and files that change under a run.
#include <gtest/gtest.h>
#include <xxhash.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/hasher.h"
#include "core/native_text.h"
#include "src/baseline.h"
#include "src/worker.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::bytes_read_so_far;
using test::entries;
using test::read_baseline;
using test::read_bytes;
using test::RecordingSink;
using test::SteppingClock;
using test::TempDir;

// One run of `mode` on `folder`. With `cancel_at`, Cancel is pressed right
// after the progress message for that item (every item posts one here).
OperationOutcome run(const fs::path& folder, OperationMode mode, std::uint64_t cancel_at = 0,
                     std::function<void(std::uint64_t)> after_post = {}) {
    StopSource cancel;
    RecordingSink sink;
    sink.on_post = [&](std::uint64_t done, std::uint64_t) {
        if (done == cancel_at) cancel.request_stop();
        if (after_post) after_post(done);
    };
    SteppingClock clock(std::chrono::milliseconds(31));
    OperationRequest request;
    request.folder = folder;
    request.game_name = "Game";
    request.stop = cancel.get_token();
    request.mode = mode;
    return perform_folder_operation(request, sink, clock.reader());
}

template <class Alternative>
auto result_of(const OperationOutcome& outcome) {
    const auto* alt = std::get_if<Alternative>(&outcome);
    EXPECT_NE(alt, nullptr) << "outcome alternative " << outcome.index();
    return alt ? alt->result : decltype(alt->result){std::unexpected(RunError::reading(custom_error(0, "wrong outcome")))};
}

VerifyReport verified(const OperationOutcome& outcome) {
    auto result = result_of<Verified>(outcome);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().text());
    return result.value_or(VerifyReport{});
}

void write_game(const TempDir& dir, int files) {
    for (int i = 0; i < files; ++i) dir.write("data/f" + std::to_string(i) + ".pak", "content " + std::to_string(i));
}

TEST(WorkerCreate, FastModeAbove2000Files) {
    for (int files : {2000, 2001}) {
        TempDir dir;
        write_game(dir, files - 1);
        dir.write("bin/game.exe", "binary");
        ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
        const Manifest m = read_baseline(dir.path());
        ASSERT_EQ(m.files.size(), static_cast<std::size_t>(files));
        EXPECT_EQ(m.file_count, static_cast<std::uint64_t>(files));
        EXPECT_EQ(m.full_hash_limit, FULL_HASH_LIMIT);
        for (const FileRecord& r : m.files) {
            const bool expect_full = files == 2000 || r.path == "bin/game.exe";
            EXPECT_EQ(r.hash.kind, expect_full ? FileHash::Kind::Full : FileHash::Kind::SizeOnly) << files << r.path;
        }
    }
}

TEST(WorkerCreate, EmptyFolderThenVerifyPasses) {
    TempDir dir;
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    const Manifest m = read_baseline(dir.path());
    EXPECT_EQ(m.file_count, 0u);
    EXPECT_EQ(m.total_size, 0u);
    const VerifyReport report = verified(run(dir.path(), OperationMode::Verify));
    EXPECT_EQ(report.verdict, Verdict::Pass);
    EXPECT_EQ(report.files_checked, 0u);
}

TEST(WorkerCancel, LeavesThePreviousBaselineByteForByte) {
    for (OperationMode mode : {OperationMode::Create, OperationMode::Verify, OperationMode::Update}) {
        TempDir dir;
        write_game(dir, 5);
        ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
        const auto before = read_bytes(dir.path() / ".qvantis");
        dir.write("data/f1.pak", "changed so that a finished run would write something else");
        dir.write("data/new.pak", "new");

        std::uint64_t last_post = 0;
        OperationOutcome outcome = run(dir.path(), mode, 2, [&](std::uint64_t done) { last_post = done; });
        EXPECT_TRUE(std::holds_alternative<Cancelled>(outcome)) << static_cast<int>(mode);
        EXPECT_EQ(last_post, 2u) << "no progress after Cancel";
        EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), before) << static_cast<int>(mode);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".qvantis", "data"}));
    }
}

TEST(WorkerCancel, AfterTheLastFileTheRunCompletes) {
    TempDir dir;
    write_game(dir, 3);
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    dir.write("data/extra.pak", "x");
    // Cancel pressed while the last file is being processed: the update still writes.
    ASSERT_TRUE(result_of<Updated>(run(dir.path(), OperationMode::Update, 4)).has_value());
    EXPECT_EQ(read_baseline(dir.path()).file_count, 4u);
}

TEST(WorkerUpdate, FileVanishingDuringTheRunWritesNothing) {
    TempDir dir;
    write_game(dir, 3);
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    const auto before = read_bytes(dir.path() / ".qvantis");
    dir.write("data/new.pak", "new");  // so an update would change the baseline

    auto result = result_of<Updated>(run(dir.path(), OperationMode::Update, 0, [&](std::uint64_t done) {
        if (done == 1) fs::remove(dir.path() / "data/f1.pak");  // listed by the scan, gone before its check
    }));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(),
              "data/f1.pak disappeared while the baseline was being updated, so nothing was written. Close anything "
              "installing or patching the game, then run Update again.");
    EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), before);
}

// A chain of `depth` folders below `root`, each named FOLDER, with a file
// "leaf" at its end, made and removed one level at a time: no path handed to
// the system is longer than one name, however deep the chain (TempDir could
// not remove it).
class DeepChain {
public:
    static constexpr const char* FOLDER = "a-folder-of-20-bytes";

#ifdef _WIN32
    // Windows names each level by the whole path, in the long form ("\\?\") that lifts MAX_PATH.
    DeepChain(const fs::path& root, int depth, std::string_view content) : root_(root), depth_(depth) {
        std::wstring path = os::win32::api_path(fs::absolute(root));
        for (int i = 0; i < depth; ++i) {
            path += L"\\" + os::from_utf8(FOLDER);
            if (!CreateDirectoryW(path.c_str(), nullptr)) return;
        }
        const HANDLE leaf =
            CreateFileW((path + L"\\leaf").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (leaf == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        made_ = WriteFile(leaf, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                written == content.size();
        CloseHandle(leaf);
    }
    ~DeepChain() {
        std::error_code ec;
        fs::remove_all(os::win32::api_path(fs::absolute(root_) / FOLDER), ec);
    }
#else
    DeepChain(const fs::path& root, int depth, std::string_view content) : root_(root), depth_(depth) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < depth && fd >= 0; ++i) {
            const int next = ::mkdirat(fd, FOLDER, 0755) == 0 ? ::openat(fd, FOLDER, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(fd);
            fd = next;
        }
        const int leaf = fd >= 0 ? ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        made_ = leaf >= 0 && ::write(leaf, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        if (leaf >= 0) ::close(leaf);
        if (fd >= 0) ::close(fd);
    }
    ~DeepChain() {
        int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int depth = 0;
        for (int next; fd >= 0 && (next = ::openat(fd, FOLDER, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0; ++depth) {
            ::close(fd);
            fd = next;
        }
        if (fd < 0) return;
        ::unlinkat(fd, "leaf", 0);
        for (; depth > 0; --depth) {
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = parent;
            if (fd < 0 || ::unlinkat(fd, FOLDER, AT_REMOVEDIR) != 0) break;
        }
        if (fd >= 0) ::close(fd);
    }
#endif
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;

    bool made() const { return made_; }
    std::string record_path() const {
        std::string path;
        for (int i = 0; i < depth_; ++i) path += std::string(FOLDER) + "/";
        return path + "leaf";
    }

private:
    fs::path root_;
    int depth_;
    bool made_ = false;
};

// A file deeper than one path may name (its record path is over 5,000 bytes,
// the system takes 4,096): every run reaches it one folder at a time, the
// update's size check too. On Windows the plain form of a path takes 260
// characters (WindowsPathLimit holds Wine to it) and every run reaches the
// file by the long form; Wine keeps the files as the host's, whose paths end
// at 4,096 bytes, so the record path there is about 2,000 bytes.
TEST(WorkerDeepTree, EveryRunReachesAFileDeeperThanOnePathMayName) {
    TempDir dir;
#ifdef _WIN32
    const DeepChain chain(dir.path(), 100, "deep");
    const test::WindowsPathLimit limit;
    ASSERT_TRUE(limit.active());
#else
    const DeepChain chain(dir.path(), 250, "deep");
#endif
    ASSERT_TRUE(chain.made());
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    const Manifest created = read_baseline(dir.path());
    ASSERT_EQ(created.files.size(), 1u);
    EXPECT_EQ(created.files[0].path, chain.record_path());
    EXPECT_EQ(created.files[0].hash, FileHash::full(XXH3_64bits("deep", 4)));

    EXPECT_EQ(verified(run(dir.path(), OperationMode::Verify)).verdict, Verdict::Pass);
    const auto updated = result_of<Updated>(run(dir.path(), OperationMode::Update));
    EXPECT_TRUE(updated.has_value()) << (updated ? "" : updated.error().text());
    EXPECT_EQ(read_baseline(dir.path()).files, created.files);
    EXPECT_EQ(verified(run(dir.path(), OperationMode::Verify)).verdict, Verdict::Pass);
}

TEST(WorkerUpdate, ReusesHashesOfUnchangedSizesAndKeepsNameAndLimit) {
    TempDir dir;
    dir.write("same.pak", "aaaa");
    dir.write("grown.pak", "bb");
    dir.write("gone.pak", "cc");
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    Manifest old = read_baseline(dir.path());
    old.game_name = "Made Elsewhere";
    old.full_hash_limit = 1234;
    ASSERT_TRUE(save_baseline(dir.path(), old).has_value());

    dir.write("same.pak", "zzzz");  // same size, other content: the old digest stays
    dir.write("grown.pak", "bbbbbb");
    fs::remove(dir.path() / "gone.pak");
    dir.write("added.pak", "d");
    ASSERT_TRUE(result_of<Updated>(run(dir.path(), OperationMode::Update)).has_value());

    const Manifest m = read_baseline(dir.path());
    EXPECT_EQ(m.game_name, "Made Elsewhere");
    EXPECT_EQ(m.full_hash_limit, 1234u);
    std::vector<std::string> paths;
    for (const FileRecord& r : m.files) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"added.pak", "grown.pak", "same.pak"}));
    EXPECT_EQ(m.files[2].hash, old.files[2].hash);  // same.pak, recorded before the change
    EXPECT_EQ(m.files[1].size, 6u);
    EXPECT_EQ(m.total_size, 11u);

    // The reused digest no longer matches the content: a verify sees it.
    const VerifyReport report = verified(run(dir.path(), OperationMode::Verify));
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].kind, FindingKind::HashMismatch);
}

#ifndef _WIN32
// File names that are bytes, not text, and a backslash inside a name are POSIX's.
TEST(WorkerVerify, NamesThatAreNotTextStillOpen) {
    TempDir dir;
    dir.write("odd\xff.pak", "one");
    dir.write("back\\slash.pak", "two");
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    VerifyReport clean = verified(run(dir.path(), OperationMode::Verify));
    EXPECT_EQ(clean.verdict, Verdict::Pass);
    EXPECT_EQ(clean.files_checked, 2u);

    dir.write("odd\xff.pak", "ONE");
    dir.write("back\\slash.pak", "TWO");
    VerifyReport changed = verified(run(dir.path(), OperationMode::Verify));
    std::vector<std::string> paths;
    for (const Finding& f : changed.findings) {
        EXPECT_EQ(f.kind, FindingKind::HashMismatch) << f.path;
        paths.push_back(f.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"back/slash.pak", "odd\xEF\xBF\xBD.pak"}));
}
#endif

// A baseline that lists one path twice, and two names on disk that give one
// record path: every record finds the later file, and the untracked name is
// listed once.
TEST(WorkerVerify, RecordsOfOnePathAndNamesOfOneRecordPath) {
    TempDir dir;
    dir.write("twice.pak", "abc");
    ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
    Manifest m = read_baseline(dir.path());
    ASSERT_EQ(m.files.size(), 1u);
    FileRecord grown = m.files[0];
    grown.size = 5;
    m.files.push_back(grown);
    ASSERT_TRUE(save_baseline(dir.path(), m).has_value());
    dir.write("x\\y.pak", "1");
    dir.write("x/y.pak", "22");

    const VerifyReport report = verified(run(dir.path(), OperationMode::Verify));
    std::vector<std::string> found;
    for (const Finding& f : report.findings) found.push_back(std::to_string(static_cast<int>(f.kind)) + " " + f.path);
    EXPECT_EQ(found, (std::vector<std::string>{std::to_string(static_cast<int>(FindingKind::SizeMismatch)) + " twice.pak",
                                               std::to_string(static_cast<int>(FindingKind::Untracked)) + " x/y.pak"}));
    EXPECT_EQ(report.files_checked, 2u);
}

TEST(WorkerVerify, LoadFailuresNameTheirCause) {
    TempDir dir;
    auto none = result_of<Verified>(run(dir.path(), OperationMode::Verify));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "Failed to load baseline: I/O error: " + test::not_found_text());

    dir.write(".qvantis", "QNTZ and more bytes than a header");
    auto damaged = result_of<Verified>(run(dir.path(), OperationMode::Verify));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().text(), "Failed to load baseline: Invalid manifest magic header");

    auto update = result_of<Updated>(run(dir.path(), OperationMode::Update));
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().text(), "Failed to load baseline: Invalid manifest magic header");

    // A sparse giant is refused from its size, before any of it is read.
    fs::remove(dir.path() / ".qvantis");
    ASSERT_TRUE(test::make_sparse_file(dir.path() / ".qvantis", std::uint64_t{1} << 40));
    const std::string too_large = "Failed to load baseline: I/O error: larger than 1073741824 bytes";
    auto giant = result_of<Verified>(run(dir.path(), OperationMode::Verify));
    ASSERT_FALSE(giant);
    EXPECT_EQ(giant.error().text(), too_large);
    auto giant_update = result_of<Updated>(run(dir.path(), OperationMode::Update));
    ASSERT_FALSE(giant_update);
    EXPECT_EQ(giant_update.error().text(), too_large);
}

// A game file that cannot be read ends the run with an error that names the
// file and reads as a read, never as a refused write.
TEST(WorkerErrors, UnreadableGameFileIsNamedAndIsNoWriteFailure) {
    for (OperationMode mode : {OperationMode::Verify, OperationMode::Create, OperationMode::Update}) {
        TempDir dir;
        write_game(dir, 3);
        dir.write("data/f1.pak", "content 1 grown");  // a size change, so an update hashes it
        if (mode != OperationMode::Create) {
            dir.write("data/f1.pak", "content 1");
            ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
            if (mode == OperationMode::Update) dir.write("data/f1.pak", "content 1 grown");
        }
        // Listed by the scan, then made unreadable before it is opened.
        const fs::path file = dir.path() / "data" / "f1.pak";
        OperationOutcome outcome = run(dir.path(), mode, 0, [&](std::uint64_t done) {
            if (done == 1) {
                fs::remove(file);
                fs::create_directory(file);
            }
        });
        const auto* error = std::visit(
            [](const auto& alt) -> const RunError* {
                if constexpr (requires { alt.result; }) return alt.result ? nullptr : &alt.result.error();
                return nullptr;
            },
            outcome);
        ASSERT_NE(error, nullptr) << static_cast<int>(mode);
        EXPECT_TRUE(error->text().starts_with("IO error for operation on " + file.string() + ": "))
            << error->text();
        EXPECT_FALSE(error->writing) << static_cast<int>(mode);
        EXPECT_FALSE(error->write_refused());
    }
}

// Only a write the system refused is a permission problem; reads and other
// write errors are not, whatever their text says.
TEST(WorkerErrors, PermissionIsDecidedByCodeAndWrite) {
    struct Case {
        int code;
        bool writing;
        bool refused;
    };
#ifdef _WIN32
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, true, true},   {ERROR_PRIVILEGE_NOT_HELD, true, true},
        {ERROR_WRITE_PROTECT, true, true},   {ERROR_ACCESS_DENIED, false, false},
        {ERROR_CRC, true, false},            {ERROR_DISK_FULL, true, false},
        {ERROR_SHARING_VIOLATION, true, false}, {0, true, false},
    };
#else
    const Case cases[] = {
        {EACCES, true, true},  {EPERM, true, true},   {EROFS, true, true},    {EACCES, false, false},
        {EIO, true, false},    {ENOSPC, true, false}, {EISDIR, true, false},  {0, true, false},
    };
#endif
    for (const Case& c : cases) {
        const RunError error{custom_error(c.code, "Permission denied (os error 13)"), c.writing};
        EXPECT_EQ(error.write_refused(), c.refused) << c.code << " writing " << c.writing;
    }
}

// Cancel pressed while a large file is being read stops that read within a
// chunk, in every mode; the run ends as cancelled and writes nothing.
TEST(WorkerCancel, StopsALongReadWithinAChunk) {
    if (!bytes_read_so_far()) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
    const std::uint64_t big = 40 * 1048576;  // hashed whole: forty chunks
    for (OperationMode mode : {OperationMode::Create, OperationMode::Verify, OperationMode::Update}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        dir.write("a.pak", "first");
        const fs::path file = dir.write("big.pak", "x");
        fs::resize_file(file, big);
        dir.write("c.pak", "last");
        if (mode != OperationMode::Create) {
            ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
        }
        if (mode == OperationMode::Update) {
            fs::resize_file(file, big + 1);  // so the update reads it again
        }
        const auto before_run = fs::exists(dir.path() / ".qvantis") ? read_bytes(dir.path() / ".qvantis")
                                                                    : std::vector<std::uint8_t>{};
        std::uint64_t at_cancel = 0;
        // Cancel right after big.pak's progress message, before its read begins.
        OperationOutcome outcome = run(dir.path(), mode, 2, [&](std::uint64_t done) {
            if (done == 2) at_cancel = *bytes_read_so_far();
        });
        EXPECT_TRUE(std::holds_alternative<Cancelled>(outcome));
        EXPECT_LT(*bytes_read_so_far() - at_cancel, 1048576u + 4096);
        const auto after_run = fs::exists(dir.path() / ".qvantis") ? read_bytes(dir.path() / ".qvantis")
                                                                   : std::vector<std::uint8_t>{};
        EXPECT_EQ(after_run, before_run);
    }
}

#ifndef _WIN32
// Two names that give one record path could never verify clean once recorded
// together: create and update refuse the folder and write nothing. Such names
// (bytes that are not UTF-8, a backslash inside a name) are POSIX's.
TEST(WorkerCreate, RefusesTwoNamesThatShareARecordPath) {
    struct Row {
        const char* name;
        std::string first, second;  // in scan order
        std::string error;
    };
    const Row rows[] = {
        {"bytes_that_are_not_utf8", "x\xfe.dll", "x\xff.dll",
         "x\\xFE.dll and x\\xFF.dll would both be recorded as x\xEF\xBF\xBD.dll, so the baseline could not tell them "
         "apart. Rename one of them, then try again."},
        {"backslash_beside_folder", "back/slash.dll", "back\\slash.dll",
         "back/slash.dll and back\\slash.dll would both be recorded as back/slash.dll, so the baseline could not tell "
         "them apart. Rename one of them, then try again."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write(row.first, "first");
        dir.write("other.pak", "other");
        ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
        const auto before = read_bytes(dir.path() / ".qvantis");

        dir.write(row.second, "other bytes");
        auto update = result_of<Updated>(run(dir.path(), OperationMode::Update));
        ASSERT_FALSE(update);
        EXPECT_EQ(update.error().text(), row.error);
        EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), before);

        fs::remove(dir.path() / ".qvantis");
        auto create = result_of<Created>(run(dir.path(), OperationMode::Create));
        ASSERT_FALSE(create);
        EXPECT_EQ(create.error().text(), row.error);
        EXPECT_FALSE(fs::exists(dir.path() / ".qvantis"));

        // Once one of them is renamed, the folder records and verifies clean.
        fs::rename(dir.path() / row.second, dir.path() / "renamed.dll");
        ASSERT_TRUE(result_of<Created>(run(dir.path(), OperationMode::Create)).has_value());
        const VerifyReport report = verified(run(dir.path(), OperationMode::Verify));
        EXPECT_EQ(report.verdict, Verdict::Pass);
        EXPECT_EQ(report.files_checked, 3u);
        EXPECT_TRUE(report.findings.empty());
    }
}
#endif

// A listed file replaced by something else while the run is under way, right
// before its turn: never a hang, never the other file's content.
TEST(WorkerSwap, FileReplacedBeforeItsTurnEndsAsAnError) {
    enum class Swap { Fifo, LinkToDevZero, LinkOutside };
    struct Row {
        const char* name;
        Swap swap;
        OperationMode mode;
        std::string error;  // empty: the run succeeds
    };
    const std::string not_regular = "not a regular file";  // after the file's name
    const std::string disappeared =
        "data/f1.pak disappeared while the baseline was being updated, so nothing was written. Close anything "
        "installing or patching the game, then run Update again.";
    const Row rows[] = {
    // FIFOs and /dev/zero are POSIX's.
#ifndef _WIN32
        {"create_fifo", Swap::Fifo, OperationMode::Create, not_regular},
        {"create_dev_zero", Swap::LinkToDevZero, OperationMode::Create, not_regular},
        {"verify_fifo", Swap::Fifo, OperationMode::Verify, not_regular},
        {"verify_dev_zero", Swap::LinkToDevZero, OperationMode::Verify, not_regular},
        // The update looks at a file of unchanged size again before reusing its
        // digest: only a regular file there keeps it, and nothing is read.
        {"update_fifo", Swap::Fifo, OperationMode::Update, disappeared},
        {"update_dev_zero", Swap::LinkToDevZero, OperationMode::Update, disappeared},
#endif
        {"create_outside", Swap::LinkOutside, OperationMode::Create, not_regular},
        {"verify_outside", Swap::LinkOutside, OperationMode::Verify, not_regular},
        {"update_outside", Swap::LinkOutside, OperationMode::Update, ""},
    };
    {
        TempDir probe;
        if (!test::make_symlink(probe.write("target", ""), probe.path() / "link", test::LinkTo::File))
            GTEST_SKIP() << test::NO_LINKS_HERE;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const fs::path game = dir.path() / "game";
        for (int i = 0; i < 3; ++i) dir.write("game/data/f" + std::to_string(i) + ".pak", "content " + std::to_string(i));
        const fs::path outside = dir.write("outside.pak", "OUTSIDE!!");  // the size of the file it replaces
        if (row.mode != OperationMode::Create) {
            ASSERT_TRUE(result_of<Created>(run(game, OperationMode::Create)).has_value());
        }
        const auto before = fs::exists(game / ".qvantis") ? read_bytes(game / ".qvantis") : std::vector<std::uint8_t>{};

        const fs::path target = game / "data" / "f1.pak";
        OperationOutcome outcome = run(game, row.mode, 0, [&](std::uint64_t done) {
            if (done != 2) return;  // data/f1.pak is next
            fs::remove(target);
            switch (row.swap) {
#ifndef _WIN32
                case Swap::Fifo: ::mkfifo(target.c_str(), 0600); break;
                case Swap::LinkToDevZero: fs::create_symlink("/dev/zero", target); break;
#else
                case Swap::Fifo:
                case Swap::LinkToDevZero: break;
#endif
                case Swap::LinkOutside: test::make_symlink(outside, target, test::LinkTo::File); break;
            }
        });
        std::string error;
        if (const auto* v = std::get_if<Verified>(&outcome); v && !v->result) error = v->result.error().text();
        if (const auto* c = std::get_if<Created>(&outcome); c && !c->result) error = c->result.error().text();
        if (const auto* u = std::get_if<Updated>(&outcome); u && !u->result) error = u->result.error().text();
        EXPECT_EQ(outcome.index(), static_cast<std::size_t>(row.mode));
        const std::string expected = row.error == not_regular
                                         ? "IO error for operation on " + target.string() + ": " + not_regular
                                         : row.error;
        EXPECT_EQ(error, expected);
        if (!row.error.empty() && row.mode != OperationMode::Verify) {
            EXPECT_EQ(fs::exists(game / ".qvantis") ? read_bytes(game / ".qvantis") : std::vector<std::uint8_t>{}, before);
        }
        if (row.mode == OperationMode::Update && row.error.empty()) {
            // The digest recorded before the swap stays; the outside file was never read.
            EXPECT_EQ(read_baseline(game).files[1].hash, FileHash::full(XXH3_64bits("content 1", 9)));
        }
    }
}

}  // namespace
}  // namespace qv
