// Reading and writing the baseline in the game folder: whole replacement,
// refusal of links and special files, the move from the older file name, and
// the folder summary.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "child.h"
#include "src/baseline.h"
#include "platform/atomic_file.h"
#include "src/game_files.h"
#include "src/services/ignore_edit.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::read_bytes;
using test::TempDir;
using test::LinkTo;
using test::make_symlink;

// Dates the entry at `path` itself (a link, not its target) to `when`.
bool set_modified(const fs::path& path, std::chrono::system_clock::time_point when) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
#ifdef _WIN32
    constexpr std::int64_t SECONDS_FROM_1601_TO_1970 = 11644473600;
    const auto ticks = static_cast<std::uint64_t>((since_epoch + SECONDS_FROM_1601_TO_1970) * 10'000'000);
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool done = SetFileTime(handle, nullptr, nullptr, &time);
    CloseHandle(handle);
    return done;
#else
    const timespec at{static_cast<time_t>(since_epoch), 0};
    const timespec times[2] = {at, at};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

Manifest sample_manifest(std::uint64_t total_size = 1536) {
    Manifest m;
    m.game_name = "Game";
    m.created_at = 1700000000;
    m.total_size = total_size;
    m.file_count = 3;
    m.full_hash_limit = 52428800;
    m.files = {{"a.pak", 512, FileHash::full(1)}, {"b.pak", 512, FileHash::size_only()}, {"c.exe", 512, FileHash::full(3)}};
    return m;
}

std::vector<std::uint8_t> sample_bytes(std::uint64_t total_size = 1536) {
    return manifest_to_bytes(sample_manifest(total_size)).value();
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(GameFiles, WriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    dir.write(".qvantis", "old content that is longer");
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    ASSERT_TRUE(replace_file(dir.path(), ".qvantis", bytes, ReplaceMode::Overwrite));
    EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), bytes);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{".qvantis"});
}

TEST(GameFiles, WriteReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir, elsewhere;
    const fs::path outside = elsewhere.write("precious", "keep me");
    if (!make_symlink(outside, dir.path() / ".qvantis", LinkTo::File)) GTEST_SKIP() << test::NO_LINKS_HERE;
    ASSERT_TRUE(replace_file(dir.path(), ".qvantis", std::vector<std::uint8_t>{'x'}, ReplaceMode::Overwrite));
    EXPECT_EQ(as_text(read_bytes(outside)), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / ".qvantis")));
}

TEST(GameFiles, FailedWriteKeepsTheOldEntryAndCleansUp) {
    TempDir dir;
    dir.write(".qvantis/inside", "x");  // a non-empty folder where the file should go
    auto written = replace_file(dir.path(), ".qvantis", std::vector<std::uint8_t>{'x'}, ReplaceMode::Overwrite);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().text().find("(os error"), std::string::npos);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{".qvantis"});
    EXPECT_EQ(as_text(read_bytes(dir.path() / ".qvantis/inside")), "x");

    auto missing_folder = replace_file(dir.path() / "absent", ".qvantis", std::vector<std::uint8_t>{}, ReplaceMode::Overwrite);
    ASSERT_FALSE(missing_folder);
    EXPECT_TRUE(missing_folder.error().not_found());
}

TEST(GameFiles, KeepExistingNeverOverwrites) {
    TempDir dir;
    dir.write(".qvantis", "theirs");
    auto written = replace_file(dir.path(), ".qvantis", std::vector<std::uint8_t>{'m'}, ReplaceMode::KeepExisting);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, already_exists_code());
    EXPECT_EQ(as_text(read_bytes(dir.path() / ".qvantis")), "theirs");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{".qvantis"});
}

// A save killed before its rename leaves its temporary file: the next save of
// that name removes it once it is stale, and touches nothing else.
TEST(GameFiles, WriteRemovesOurOwnStaleTemporaryFiles) {
    TempDir dir, elsewhere;
    const fs::path outside = elsewhere.write("precious", "keep me");
    const char* stale = ".qvantis.0123456789ab.tmp";
    dir.write(stale, "left by a killed save");
    dir.write(".qvantis.fedcba987654.tmp", "a save still running");  // recent: kept
    dir.write(".qvantis.ABCDEF012345.tmp", "not our pattern");  // capitals, and no case-blind twin of `stale`
    dir.write(".qvantis.tmp", "not our pattern");
    dir.write("other.0123456789ab.tmp", "another name's file");
    dir.write(".qvantis.00000000000d.tmp/inside", "a folder");
    // Where this system makes no links (Wine), the rest still runs without one.
    const bool link = make_symlink(outside, dir.path() / ".qvantis.111111111111.tmp", LinkTo::File);

    const auto old = std::chrono::system_clock::now() - STALE_TEMP_AGE - std::chrono::minutes(1);
    std::vector<std::string> aged = {stale, ".qvantis.ABCDEF012345.tmp", ".qvantis.tmp", "other.0123456789ab.tmp",
                                     ".qvantis.00000000000d.tmp"};
    if (link) aged.push_back(".qvantis.111111111111.tmp");
    for (const std::string& name : aged) ASSERT_TRUE(set_modified(dir.path() / name, old)) << name;
    ASSERT_TRUE(set_modified(outside, old));

    ASSERT_TRUE(replace_file(dir.path(), ".qvantis", std::vector<std::uint8_t>{'x'}, ReplaceMode::Overwrite));
    std::vector<std::string> kept = {".qvantis", ".qvantis.00000000000d.tmp", ".qvantis.ABCDEF012345.tmp",
                                     ".qvantis.fedcba987654.tmp", ".qvantis.tmp", "other.0123456789ab.tmp"};
    if (link) kept.insert(kept.begin() + 2, ".qvantis.111111111111.tmp");
    EXPECT_EQ(entries(dir.path()), kept);
    EXPECT_EQ(as_text(read_bytes(outside)), "keep me");
}

// Runs `act` once, when the next save has written its temporary file and
// flushes it: as another program would act between a save's look at the
// target and its move.
class AtFlush {
public:
    explicit AtFlush(std::function<void()> act) {
        pending() = std::move(act);
#ifdef _WIN32
        system_flush_ = reinterpret_cast<decltype(&FlushFileBuffers)>(
            test::replace_import("FlushFileBuffers", reinterpret_cast<void*>(&acting_flush)));
#else
        before_ = use_save_calls(system_save_calls());
        SaveSystemCalls calls = before_;
        system_fsync_ = calls.fsync;
        calls.fsync = &acting_fsync;
        use_save_calls(calls);
#endif
    }
    ~AtFlush() {
#ifdef _WIN32
        test::replace_import("FlushFileBuffers", reinterpret_cast<void*>(system_flush_));
#else
        use_save_calls(before_);
#endif
        pending() = nullptr;
    }
    AtFlush(const AtFlush&) = delete;
    AtFlush& operator=(const AtFlush&) = delete;
#ifdef _WIN32
    bool active() const { return system_flush_ != nullptr; }
#else
    bool active() const { return true; }
#endif

private:
    static std::function<void()>& pending() {
        static std::function<void()> act;
        return act;
    }
    static void act_once() {
        if (auto act = std::exchange(pending(), nullptr)) act();
    }
#ifdef _WIN32
    static inline decltype(&FlushFileBuffers) system_flush_ = nullptr;
    static BOOL WINAPI acting_flush(HANDLE file) {
        act_once();
        return system_flush_(file);
    }
#else
    static inline int (*system_fsync_)(int) = nullptr;
    static int acting_fsync(int fd) {
        act_once();
        return system_fsync_(fd);
    }
    SaveSystemCalls before_{};
#endif
};

// Puts `bytes` at folder/name by a rename over whatever is there, as another
// program's save would.
void put_by_rename(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path theirs = folder / "theirs.part";
    {
        std::ofstream out(theirs, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(theirs, folder / name);
}

#ifndef _WIN32
// A file system with neither RENAME_NOREPLACE nor hard links, as exFAT through
// FUSE answers: renameat2 refuses the flag with EINVAL, linkat refuses with EPERM.
class NoRenameFlagNorLinks {
public:
    NoRenameFlagNorLinks() {
        before_ = use_save_calls(system_save_calls());
        SaveSystemCalls calls = before_;
        calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
            ++refusals;
            errno = EINVAL;
            return -1;
        };
        calls.linkat = [](int, const char*, int, const char*, int) {
            ++refusals;
            errno = EPERM;
            return -1;
        };
        use_save_calls(calls);
        refusals = 0;
    }
    ~NoRenameFlagNorLinks() { use_save_calls(before_); }
    NoRenameFlagNorLinks(const NoRenameFlagNorLinks&) = delete;
    NoRenameFlagNorLinks& operator=(const NoRenameFlagNorLinks&) = delete;

    static inline int refusals = 0;

private:
    SaveSystemCalls before_{};
};
#endif

// A create never replaces a baseline that loads, also one that takes the
// place of a damaged one, or appears where there was none, while the new one
// is being written; only the very file judged unloadable is replaced. On
// Linux the same again on a file system that refuses no-replace renames and
// hard links: a create, a first ignore line and the move from the older name
// still work there.
TEST(SaveNewBaseline, ReplacesOnlyTheFileJudgedUnloadable) {
    const std::vector<std::uint8_t> theirs = sample_bytes(4096);
    const std::vector<std::uint8_t> damaged = {'Q', 'N', 'T', 'S'};
    struct Case {
        const char* name;
        bool damaged_before;    // an unloadable .qvantis when the save starts
        bool valid_before;      // a baseline that loads when the save starts
        bool valid_meanwhile;   // a baseline that loads is renamed into place while ours is written
        bool saved;             // else FoundOne and theirs stays
    };
    const Case cases[] = {
        {"nothing_there", false, false, false, true},
        {"a_baseline_that_loads", false, true, false, false},
        {"a_damaged_one", true, false, false, true},
        {"a_baseline_replaces_the_damaged_one_meanwhile", true, false, true, false},
        {"a_baseline_appears_meanwhile", false, false, true, false},
    };
    const Manifest ours = sample_manifest(1536);
    std::vector<std::string> systems = {"system"};
#ifndef _WIN32
    systems.emplace_back("no_rename_flag_nor_links");
#endif
    for (const std::string& system : systems) {
#ifndef _WIN32
        std::optional<NoRenameFlagNorLinks> refusing;
        if (system != "system") refusing.emplace();
#endif
        for (const Case& c : cases) {
            SCOPED_TRACE(system + ": " + c.name);
            TempDir dir;
            if (c.damaged_before) dir.write(".qvantis", damaged);
            if (c.valid_before) dir.write(".qvantis", theirs);
            AtFlush meanwhile([&] {
                if (c.valid_meanwhile) put_by_rename(dir.path(), ".qvantis", theirs);
            });
            ASSERT_TRUE(meanwhile.active());
            auto saved = save_new_baseline(dir.path(), ours);
            ASSERT_TRUE(saved) << saved.error().text();
            EXPECT_EQ(*saved, c.saved ? NewBaseline::Saved : NewBaseline::FoundOne);
            EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), c.saved ? sample_bytes(1536) : theirs);
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{".qvantis"});
        }

        SCOPED_TRACE(system);
        TempDir dir;
        // The first line of an ignore file.
        ASSERT_TRUE(append_ignore_line(dir.path(), "logs/a.txt"));
        EXPECT_EQ(as_text(read_bytes(dir.path() / ".quorvantisignore")), "logs/a.txt\n");
        // The move from the older name.
        dir.write(".quorvantis.bin", theirs);
        ASSERT_TRUE(load_baseline(dir.path()));
        EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), theirs);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".quorvantisignore", ".qvantis"}));
        // Whatever is at the name is kept.
        auto kept = replace_file(dir.path(), ".qvantis", sample_bytes(1536), ReplaceMode::KeepExisting);
        ASSERT_FALSE(kept);
        EXPECT_EQ(kept.error().code, already_exists_code());
        EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), theirs);
#ifndef _WIN32
        if (refusing) {
            EXPECT_GE(NoRenameFlagNorLinks::refusals, 2 * 5) << "the refusals were made";
        }
#endif
    }
}

// A replace of a judged file refuses, in words, another file put in its place
// or the same file changed since; with the file gone it creates one.
TEST(GameFiles, ReplaceOfAJudgedFileLeavesAnyOther) {
    const std::vector<std::uint8_t> mine = {'m', 'i', 'n', 'e'};
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> meanwhile;
        const char* after;  // nullptr: mine was written
    };
    const Case cases[] = {
        {"unchanged", [](const TempDir&) {}, nullptr},
        {"replaced", [](const TempDir& d) { put_by_rename(d.path(), "f", {'t', 'h', 'e', 'i', 'r', 's'}); }, "theirs"},
        {"rewritten_longer", [](const TempDir& d) { d.write("f", "judged, then more"); }, "judged, then more"},
        {"removed", [](const TempDir& d) { fs::remove(d.path() / "f"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("f", "judged");
        const auto judged = identity_of(dir.path(), "f");
        ASSERT_TRUE(judged && *judged);
        AtFlush meanwhile([&] { c.meanwhile(dir); });
        auto written = replace_file(dir.path(), "f", mine, **judged);
        if (c.after == nullptr) {
            ASSERT_TRUE(written) << written.error().text();
            EXPECT_EQ(read_bytes(dir.path() / "f"), mine);
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().code, already_exists_code());
            EXPECT_EQ(written.error().text(), "f changed during the save and was left as it is");
            EXPECT_EQ(as_text(read_bytes(dir.path() / "f")), c.after);
        }
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
    }
    TempDir empty;
    EXPECT_EQ(identity_of(empty.path(), "f").value(), std::nullopt);
}

TEST(GameFiles, ReadAcceptsOnlyARegularFile) {
    TempDir dir;
    dir.write("target", "data");
    fs::create_directory(dir.path() / "folder");
    std::vector<std::pair<const char*, int>> refused = {{"folder", is_directory_code()}, {"absent", not_found_code()}};
#ifdef _WIN32
    if (make_symlink(dir.path() / "target", dir.path() / "link", LinkTo::File))
        refused.emplace_back("link", not_regular_file_error().code);
#else
    ASSERT_TRUE(make_symlink(dir.path() / "target", dir.path() / "link", LinkTo::File));
    refused.emplace_back("link", ELOOP);
    // FIFOs are POSIX's.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    refused.emplace_back("fifo", not_regular_file_error().code);
#endif

    EXPECT_EQ(as_text(read_game_file(dir.path(), "target", 4).value()), "data");
    for (auto [name, code] : refused) {
        auto read = read_game_file(dir.path(), name, 4);  // a FIFO must not wait for a writer
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error().code, code) << name;
    }
}

TEST(LoadBaseline, OlderFileMovesOnceAndOnlyWhenItDecodes) {
    struct Case {
        const char* name;
        bool current;  // .qvantis present
        bool current_valid;
        bool legacy;  // .quorvantis.bin present
        bool legacy_valid;
        bool loads;
        std::vector<std::string> files_after;
    };
    const Case cases[] = {
        {"legacy_only_moves", false, false, true, true, true, {".qvantis"}},
        {"damaged_legacy_stays", false, false, true, false, false, {".quorvantis.bin"}},
        {"current_wins_even_damaged", true, false, true, true, false, {".quorvantis.bin", ".qvantis"}},
        {"current_valid_legacy_untouched", true, true, true, true, true, {".quorvantis.bin", ".qvantis"}},
        {"neither", false, false, false, false, false, {}},
    };
    const auto valid = sample_bytes();
    for (const Case& c : cases) {
        TempDir dir;
        if (c.current) dir.write(".qvantis", c.current_valid ? valid : std::vector<std::uint8_t>{'Q', 'N', 'T', 'X'});
        if (c.legacy) dir.write(".quorvantis.bin", c.legacy_valid ? valid : std::vector<std::uint8_t>{'b', 'a', 'd'});
        auto loaded = load_baseline(dir.path());
        EXPECT_EQ(loaded.has_value(), c.loads) << c.name;
        EXPECT_EQ(entries(dir.path()), c.files_after) << c.name;
        if (c.name == std::string("legacy_only_moves")) {
            EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), valid);
            EXPECT_EQ(*loaded, sample_manifest());
            EXPECT_TRUE(load_baseline(dir.path()).has_value());  // now read from .qvantis
        }
    }
}

TEST(LoadBaseline, ErrorsCarryTheirCause) {
    TempDir dir;
    auto none = load_baseline(dir.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "I/O error: " + test::not_found_text());

    dir.write(".qvantis", "XXXX");
    auto damaged = load_baseline(dir.path());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, manifest_from_bytes(read_bytes(dir.path() / ".qvantis")).error().kind);
}

// A baseline over the cap is refused from its size before any of it is read:
// a sparse giant costs neither memory nor time, and the older file stays put.
TEST(LoadBaseline, FileOverTheCapIsRefusedFromItsSize) {
    const std::uint64_t sizes[] = {BASELINE_MAX_BYTES + 1, std::uint64_t{1} << 40};
    for (const std::string_view name : {BASELINE_FILE_NAME, LEGACY_BASELINE_FILE_NAME}) {
        for (const std::uint64_t size : sizes) {
            SCOPED_TRACE(std::string(name) + " of " + std::to_string(size) + " bytes");
            TempDir dir;
            ASSERT_TRUE(test::make_sparse_file(dir.path() / std::string(name), size));
            const auto result = test::run_with_memory_cap(std::size_t{64} << 20, [&]() -> std::string {
                auto loaded = load_baseline(dir.path());
                return loaded ? "loaded" : loaded.error().text();
            });
            ASSERT_TRUE(result) << "the load crashed";
            if (result->starts_with("skip")) GTEST_SKIP() << *result;
            EXPECT_EQ(*result, "I/O error: larger than " + std::to_string(BASELINE_MAX_BYTES) + " bytes");
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{std::string(name)});
        }
    }
}

TEST(FolderSummary, States) {
    TempDir dir;
    dir.write("certified/.qvantis", sample_bytes());
    dir.write("damaged/.qvantis", "QNTS");
    dir.write("legacy/.quorvantis.bin", sample_bytes(123456789012));
    fs::create_directory(dir.path() / "empty");
    dir.write("afile", "x");
    auto at = [&](const char* name) { return QString::fromStdString((dir.path() / name).string()); };

    struct Case {
        const char* name;
        QString folder;
        BaselineState state;
        QString text;
    };
    const Case cases[] = {
        {"blank", "   ", BaselineState::NoFolder, "Select a game folder to begin"},
        {"nothing_there", at("absent"), BaselineState::NoFolder, "Select a game folder to begin"},
        {"no_baseline", at("empty"), BaselineState::NotFound, "No Baseline Snapshot Found"},
        {"damaged", at("damaged"), BaselineState::NotFound, "No Baseline Snapshot Found"},
        {"a_file", at("afile"), BaselineState::NotFound, "No Baseline Snapshot Found"},
        {"certified", at("certified"), BaselineState::Certified, "Baseline Certified (3 files · 2 KB)"},
        {"legacy", at("legacy"), BaselineState::Certified, "Baseline Certified (3 files · 115.0 GB)"},
    };
    for (const Case& c : cases) {
        const FolderSummary summary = probe_baseline(c.folder);
        EXPECT_EQ(summary.state, c.state) << c.name;
        EXPECT_EQ(summary.has_baseline, c.state == BaselineState::Certified) << c.name;
        EXPECT_EQ(summary.summary_text, c.text) << c.name;
    }
    EXPECT_EQ(entries(dir.path() / "legacy"), std::vector<std::string>{".qvantis"});
}

}  // namespace
}  // namespace qv
