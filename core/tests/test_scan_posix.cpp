#include "core/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "core/stop.h"
#include "glob.h"
#include "os/os.h"
#include "refused_threads.h"
#include "support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> user_patterns(const IgnoreMatcher& matcher) {
    return {matcher.patterns.begin() + DEFAULT_IGNORE_PATTERNS.size(), matcher.patterns.end()};
}

// "path size" per scanned file, in scan order.
std::vector<std::string> listing(const std::vector<ScannedFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.relative_path.native() + " " + std::to_string(f.size));
    return out;
}

// Records what a walk hands over; drops *.log before its size is read.
class RecordingSink final : public os::FileSink {
public:
    std::optional<std::string> keep(const os::NativeString& relative) override {
        if (relative.ends_with(".log")) return std::nullopt;
        return "kept:" + relative;
    }
    void add(fs::path relative, std::string kept, std::uint64_t size) override {
        lines.push_back(relative.native() + " " + kept + " " + std::to_string(size));
        paths.push_back(relative.native());
    }
    std::vector<std::string> lines;
    std::vector<std::string> paths;
};

// "relative path" of a failed walk, or every line of a finished one.
std::string walk_text(const fs::path& root, std::size_t threads) {
    RecordingSink sink;
    const auto walked = os::walk_files(root, sink, threads);
    if (!walked) return "failed at " + walked.error().relative + ": " + walked.error().error.text();
    std::string out;
    for (const auto& line : sink.lines) out += line + "\n";
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// POSIX-only cases: FIFOs, names that are not UTF-8, permission bits, descriptor limits.

struct RecordPathBytesCase {
    const char* name;
    std::string native;
    std::string record;
};

void PrintTo(const RecordPathBytesCase& c, std::ostream* os) { *os << c.name; }

const RecordPathBytesCase kRecordPathBytesCases[] = {
    {"invalid_byte_replaced", "x\xFF.bin", "x\xEF\xBF\xBD.bin"},
    {"truncated_sequence_one_replacement", "\xE2\x82.bin", "\xEF\xBF\xBD.bin"},
    {"overlong_each_byte_replaced", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

class RecordPathBytes : public ::testing::TestWithParam<RecordPathBytesCase> {};

TEST_P(RecordPathBytes, ReplacesWhatIsNotUtf8) {
    EXPECT_EQ(to_manifest_path(GetParam().native), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordPathBytes, ::testing::ValuesIn(kRecordPathBytesCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Anything but a readable regular UTF-8 file contributes no lines, and never blocks.
TEST(IgnoreFile, UnusableFilesGiveOnlyBuiltIns) {
    struct Case {
        const char* name;
        void (*make)(const TempDir&);
    };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}},
        {"not_utf8", [](const TempDir& d) { d.write(".quorvantisignore", "*.pak\n\xFF\n"); }},
        {"directory", [](const TempDir& d) { fs::create_directory(d.path() / ".quorvantisignore"); }},
        {"fifo", [](const TempDir& d) { ASSERT_EQ(mkfifo((d.path() / ".quorvantisignore").c_str(), 0644), 0); }},
        {"symlink",
         [](const TempDir& d) {
             d.write("real", "*.pak\n");
             fs::create_symlink("real", d.path() / ".quorvantisignore");
         }},
        {"over_the_size_cap",
         [](const TempDir& d) {
             d.write(".quorvantisignore", "*.pak\n" + std::string(IGNORE_FILE_MAX_BYTES, '#'));
         }},
        {"sparse_giant",
         [](const TempDir& d) { ASSERT_TRUE(test::make_sparse_file(d.path() / ".quorvantisignore", off_t{1} << 30)); }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.make(dir);
        const auto matcher = load_ignore_file(dir.path());
        EXPECT_EQ(matcher.patterns.size(), DEFAULT_IGNORE_PATTERNS.size()) << c.name;
        EXPECT_TRUE(is_ignored(matcher, "x.log")) << c.name;
        EXPECT_FALSE(is_ignored(matcher, "a.pak")) << c.name;
    }
}

// Whatever the file holds, loading it takes bounded memory: a file filled to the
// cap with the shortest patterns (the costliest per byte), with the longest
// kept ones or with lines whose braces multiply them, an over-long line, or a
// sparse giant.
TEST(IgnoreFile, MemoryStaysBoundedWhateverTheFileHolds) {
    auto filled_with = [](const std::string& line) {
        std::string content;
        while (content.size() + line.size() + 1 <= IGNORE_FILE_MAX_BYTES) content += line + "\n";
        return content;
    };
    std::string long_line = std::string(IGNORE_PATTERN_MAX_BYTES / 2, 'a') + "*[a-z]?{x,y}/**/";
    long_line.resize(IGNORE_PATTERN_MAX_BYTES, 'c');
    std::string braced_line;  // 1024 alternatives of 1010 instructions each
    for (int i = 0; i < 10; ++i) braced_line += "{a,b}";
    braced_line += std::string(1000, 'x');
    const std::string contents[] = {filled_with("?"), filled_with(long_line),
                                    std::string(IGNORE_FILE_MAX_BYTES, 'x'), filled_with(braced_line)};
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (const std::string& content : contents) {
        dirs.push_back(std::make_unique<TempDir>());
        dirs.back()->write(".quorvantisignore", content);
    }
    dirs.push_back(std::make_unique<TempDir>());
    ASSERT_TRUE(test::make_sparse_file(dirs.back()->path() / ".quorvantisignore", off_t{1} << 30));

    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        if (!test::limit_address_space(std::size_t{768} << 20)) return "skip: cannot limit the address space";
        std::string counts;
        for (const auto& dir : dirs) counts += std::to_string(user_patterns(load_ignore_file(dir->path())).size()) + " ";
        return counts;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, std::to_string(IGNORE_FILE_MAX_BYTES / 2) + " " +
                           std::to_string(IGNORE_FILE_MAX_BYTES / (IGNORE_PATTERN_MAX_BYTES + 1)) + " 0 " +
                           std::to_string(IGNORE_COMPILED_MAX_OPS / (1024 * 1010)) + " 0 ");
}

// Ignore files filled to the size cap with lines of wildcards cost bounded
// memory however many threads match at once: a child held to 256 MiB of
// address space scans a folder with each and matches paths on eight threads of
// its own. Lines beyond the matcher's budget are dropped; those before it, and
// an exact path after them, still apply.
TEST(IgnoreFile, HostileFilesAreMatchedInBoundedMemoryOnEveryThread) {
    const std::string tail = "tail/exact.pak";
    auto filled = [&](const std::function<std::string(std::size_t)>& line) {
        std::string content;
        for (std::size_t i = 0;; ++i) {
            const std::string next = line(i) + "\n";
            if (content.size() + next.size() + tail.size() + 1 > IGNORE_FILE_MAX_BYTES) break;
            content += next;
        }
        return content + tail + "\n";
    };
    auto digits = [](std::size_t i) {
        std::string text = std::to_string(i);
        return std::string(4 - text.size(), '0') + text;
    };
    std::string stars;  // "*?" pairs: 4,092 instructions that stay live along a path
    for (int k = 0; k < 2046; ++k) stars += "*?";
    const std::string long_path(2046, 'q');
    const std::size_t wild_fit = GlobSet::MAX_AUTOMATON_POSITIONS / (stars.size() + 4 + 1);
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<std::string, bool>> probes;  // path, ignored
    };
    const Case cases[] = {
        {"4 KiB wildcard lines",
         filled([&](std::size_t i) { return stars + digits(i); }),
         {{long_path + "0000", true}, {long_path + digits(wild_fit - 1), true}, {long_path + digits(wild_fit), false},
          {"x" + long_path + "1000", false}, {tail, true}}},
        {"*~N~* lines",
         filled([](std::size_t i) { return "*~" + std::to_string(i) + "~*"; }),
         {{"a/~5~/b", true}, {"a/~300000~/b", false}, {tail, true}}},
    };
    TempDir game;
    for (int t = 0; t < 8; ++t) {
        for (int s = 0; s < 8; ++s) {
            const std::string folder = "d" + std::to_string(t) + "/e" + std::to_string(s) + "/";
            game.write(folder + "f.bin", "f");
            game.write(folder + "~5~", "5");
        }
    }
    game.write(tail, "t");

    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        // One arena for every thread, so that the limit counts what is allocated, not what each arena reserves.
        mallopt(M_ARENA_MAX, 1);
        if (!test::limit_address_space(std::size_t{256} << 20)) return "skip: cannot limit the address space";
        std::string out;
        for (const Case& c : cases) {
            game.write(".quorvantisignore", c.content);
            const IgnoreMatcher matcher = load_ignore_file(game.path());
            const auto files = scan_folder(game.path(), matcher);
            std::vector<std::string> answers(8);
            Countdown start(1);
            std::vector<std::thread> threads;
            for (auto& answer : answers) {
                threads.emplace_back([&] {
                    start.wait();
                    for (const auto& probe : c.probes) answer += is_ignored(matcher, probe.first) ? "1" : "0";
                });
            }
            start.count_down();
            for (auto& thread : threads) thread.join();
            out += std::string(c.name) + ": " + (files ? std::to_string(files->size()) : "no") + " files, ";
            out += std::all_of(answers.begin(), answers.end(), [&](const auto& a) { return a == answers[0]; })
                       ? answers[0]
                       : "threads disagree";
            out += "\n";
        }
        return out;
    });
    ASSERT_TRUE(result) << "the child died: out of memory on a matching thread";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    std::string expected;
    const std::size_t kept[] = {128, 64};  // the "~5~" files fall to "*~5~*"; the exact path to its line
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        expected += std::string(cases[i].name) + ": " + std::to_string(kept[i]) + " files, ";
        for (const auto& probe : cases[i].probes) expected += probe.second ? "1" : "0";
        expected += "\n";
    }
    EXPECT_EQ(*result, expected);
}

TEST(ScanFolder, NeitherFollowsNorListsLinks) {
    TempDir outside;
    outside.write("secret", "s");
    TempDir dir;
    dir.write("real/file", "f");
    fs::create_symlink(dir.path() / "real/file", dir.path() / "file-link");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "dir-link");
    fs::create_directory_symlink(outside.path(), dir.path() / "outside-link");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files);
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"real/file 1"}));
}

TEST(ScanFolder, KeepsNamesThatAreNotUtf8Natively) {
    TempDir dir;
    dir.write("bad\xFF.bin", "x");
    dir.write("a\\b", "yy");
    const auto files = scan_folder(dir.path(), build_ignore_matcher({}));
    ASSERT_TRUE(files);
    EXPECT_EQ(listing(*files), (std::vector<std::string>{"a\\b 2", "bad\xFF.bin 1"}));
    EXPECT_EQ(to_manifest_path((*files)[1].relative_path.native()), "bad\xEF\xBF\xBD.bin");
}

TEST(ScanFolder, FindsTwoNamesThatShareARecordPath) {
    struct Row {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> clash;
    };
    const Row rows[] = {
        {"bytes_that_are_not_utf8", {"bin/x\xff.dll", "bin/x\xfe.dll", "bin/y.dll"},
         "bin/x\\xFE.dll and bin/x\\xFF.dll would both be recorded as bin/x\xEF\xBF\xBD.dll, so the baseline could not "
         "tell them apart. Rename one of them, then try again."},
        {"backslash_beside_folder", {"back\\slash.dll", "back/slash.dll"},
         "back/slash.dll and back\\slash.dll would both be recorded as back/slash.dll, so the baseline could not tell "
         "them apart. Rename one of them, then try again."},
        {"distinct_names", {"a.dll", "b/a.dll", "x\xff.dll", "\xEF\xBF\xBD.dll"}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        for (const auto& file : row.files) dir.write(file, "same bytes");
        const auto scanned = scan_folder(dir.path(), build_ignore_matcher({}));
        ASSERT_TRUE(scanned);
        ASSERT_EQ(scanned->size(), row.files.size());
        const auto clash = find_record_path_clash(*scanned);
        ASSERT_EQ(clash.has_value(), row.clash.has_value());
        if (clash) {
            EXPECT_EQ(record_path_clash_error(*clash).text(), *row.clash);
        }
    }
}

TEST(ScanFolder, SkipsFolderThatCannotBeOpened) {
    TempDir dir;
    dir.write("a/1", "1");
    dir.write("locked/secret", "s");
    dir.write("z", "zz");
    test::open_for_others(dir.path());
    fs::permissions(dir.path() / "locked", fs::perms::none);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (DIR* d = opendir((root / "locked").c_str())) {
            closedir(d);
            return "skip: access is not denied here";
        }
        const auto files = scan_folder(root, build_ignore_matcher({}));
        return files ? joined(listing(*files)) : "error: " + files.error().text();
    });
    if (!result) GTEST_SKIP() << "could not run the scan as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "a/1 1\nz 2\n");
}

// A folder that can be listed but not searched: its entries are known, their sizes are not.
TEST(ScanFolder, FailsWhenSizeOfKeptFileCannotBeRead) {
    TempDir dir;
    dir.write("ok", "1");
    dir.write("listable/file", "22");
    dir.write("listable/skipped.log", "");
    test::open_for_others(dir.path());
    fs::permissions(dir.path() / "listable", fs::perms::owner_read | fs::perms::others_read);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (access((root / "listable").c_str(), X_OK) == 0) return "skip: access is not denied here";
        const auto files = scan_folder(root, build_ignore_matcher({}));
        if (files) return "listed: " + joined(listing(*files));
        return std::to_string(files.error().code) + " " + files.error().text();
    });
    if (!result) GTEST_SKIP() << "could not run the scan as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, std::to_string(EACCES) + " IO error for operation on " + fs::canonical(root).native() +
                           "/listable/file: " + os_error(EACCES).text());
}

// However deep the tree, the walk holds a bounded number of folder handles: with
// descriptors for exactly that many, a deep tree must still be listed whole.
TEST(ScanFolder, ListsDeepTreeWithinHandleBudget) {
    TempDir dir;
    std::vector<std::string> expected;
    std::string level;
    for (int depth = 0; depth < 25; ++depth) {
        // Leaves beside the chain, named per level so that in any listing order some
        // come after it: the walk must come back to folders it had to close.
        const std::string n = std::to_string(depth);
        for (const std::string& leaf : {"a" + n, "m" + n, "z" + n}) {
            dir.write(level + leaf + "/f", "x");
            expected.push_back(level + leaf + "/f 1");
        }
        level += "c" + n + "/";
        fs::create_directories(dir.path() / level);
    }
    dir.write(level + "end", "e");
    expected.push_back(level + "end 1");
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        auto key = [](const std::string& s) {
            std::string k = s.substr(0, s.rfind(' '));
            std::replace(k.begin(), k.end(), '/', '\x01');
            return k;
        };
        return key(x) < key(y);
    });

    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        // New descriptors take the lowest free numbers below the limit: set it so
        // that exactly ten are free.
        int limit = 0;
        for (int fd = 0, free_slots = 0; free_slots < 10; ++fd) {
            if (fcntl(fd, F_GETFD) < 0) ++free_slots;
            limit = fd + 1;
        }
        const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return "skip: cannot lower the descriptor limit";
        const auto files = scan_folder(root, build_ignore_matcher({}));
        if (!files) return "error: " + files.error().text();
        // Every walking thread keeps to the same budget.
        RecordingSink sink;
        if (!os::walk_files(root, sink, 8)) return "error on 8 threads";
        std::vector<std::string> listed = listing(*files);
        listed.push_back("8 threads: " + std::to_string(sink.paths.size()) + " files");
        return joined(listed);
    });
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    expected.push_back("8 threads: " + std::to_string(expected.size()) + " files");
    EXPECT_EQ(*result, joined(expected));
}

const std::vector<std::string> MIXED_NAMES = {"a", "a.txt", "a0", "a-b", "B", "\xC3\xA9", "\xFF", "z z"};

// Many folders, so that the threads hand folders to each other, and names
// whose order depends on the separator sorting first and on bytes above 0x7F.
void write_mixed_tree(const TempDir& dir) {
    int n = 0;
    for (const auto& top : MIXED_NAMES) {
        for (const auto& mid : MIXED_NAMES) {
            dir.write(top + "/" + mid + "/f" + std::to_string(n), std::string(static_cast<std::size_t>(n % 7), 'x'));
            dir.write(top + "/" + mid + "/skip.log", "l");
            ++n;
        }
        dir.write(top + ".dat", std::string(3, 'y'));
    }
    dir.write("a/a/deeper/still/leaf", "1");
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "link");
    ASSERT_EQ(mkfifo((dir.path() / "B/pipe").c_str(), 0644), 0);
}

TEST(WalkFiles, ManyThreadsHandOverWhatOneThreadDoesInPathOrder) {
    TempDir dir;
    write_mixed_tree(dir);
    const auto& names = MIXED_NAMES;

    const std::string one = walk_text(dir.path(), 1);
    ASSERT_EQ(std::count(one.begin(), one.end(), '\n'), static_cast<long>(names.size() * names.size() + names.size() + 1));
    RecordingSink order;
    ASSERT_TRUE(os::walk_files(dir.path(), order, 1));
    EXPECT_TRUE(std::is_sorted(order.paths.begin(), order.paths.end(), os::path_less));
    EXPECT_EQ(order.paths.front(), "B/B/f36");  // "B/..." before "B.dat"
    for (int round = 0; round < 20; ++round) ASSERT_EQ(walk_text(dir.path(), 8), one) << "round " << round;
}

// Helpers the system refuses leave fewer threads to walk, and the same listing.
TEST(WalkFiles, GoesOnWithTheThreadsTheSystemGives) {
    TempDir dir;
    write_mixed_tree(dir);
    const std::string one = walk_text(dir.path(), 1);
    for (const std::size_t allowed : {0, 1, 2, 3, 5}) {
        test::ThreadsRefusedAfter refused(allowed);
        EXPECT_EQ(walk_text(dir.path(), 8), one) << allowed << " threads allowed";
        EXPECT_EQ(refused.asked(), std::min<std::size_t>(allowed + 1, 7));
    }
}

// Keeps what the walk finds; every file of the folder "slow" is as slow as a
// file on a stalled disk: it is held until the stop is requested. So however
// the threads are scheduled, the files that the walk still takes up after the
// stop are what it costs to end.
class StalledSink final : public os::FileSink {
public:
    explicit StalledSink(StopToken stop) : stop_(std::move(stop)) {}

    std::optional<std::string> keep(const os::NativeString& relative) override {
        if (relative.starts_with("slow/")) {
            std::unique_lock lock(mutex_);
            if (stop_.stop_requested()) {
                ++kept_after_stop_;
            } else {
                reached_ = true;
                changed_.notify_all();
                qv::wait(changed_, lock, stop_, [] { return false; });
            }
        }
        return "";
    }
    void add(fs::path, std::string, std::uint64_t) override { ++added_; }

    // False when the walk never got there (a hang).
    bool wait_until_stalled() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return reached_; });
    }
    std::size_t kept_after_stop() {
        std::lock_guard lock(mutex_);
        return kept_after_stop_;
    }
    std::size_t added() const { return added_; }

private:
    StopToken stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    std::size_t kept_after_stop_ = 0;
    std::atomic<std::size_t> added_ = 0;
};

// A stop requested while a listing is stuck on slow files ends the walk right
// after them, on one thread or many, and hands nothing over.
TEST(WalkFiles, StopsSoonAfterAStopRequest) {
    TempDir dir;
    constexpr std::size_t SLOW_FILES = 2000;
    for (std::size_t i = 0; i < SLOW_FILES; ++i) dir.write("slow/f" + std::to_string(i), "x");
    for (const auto& name : MIXED_NAMES) dir.write(name + "/f", "x");
    for (const std::size_t threads : {1, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        StopSource stop;
        StalledSink sink(stop.get_token());
        Thread user([&] {
            if (sink.wait_until_stalled()) stop.request_stop();
        });
        const auto walked = os::walk_files(dir.path(), sink, threads, stop.get_token());
        ASSERT_FALSE(walked);
        EXPECT_EQ(walked.error().relative, "");
        EXPECT_TRUE(walked.error().error.cancelled()) << walked.error().error.text();
        EXPECT_LT(sink.kept_after_stop(), SLOW_FILES / 2);  // a few dozen at most
        EXPECT_EQ(sink.added(), 0u);
    }
}

// Runs out of memory on every walking thread but the one that called the
// walk, as the ignore rules' matching may.
class HelpersOutOfMemorySink final : public os::FileSink {
public:
    std::optional<std::string> keep(const os::NativeString&) override {
        if (std::this_thread::get_id() == caller_) return "";
        ++helpers_threw_;
        throw std::bad_alloc();
    }
    void add(fs::path, std::string, std::uint64_t) override { ++added_; }

    std::size_t helpers_threw() const { return helpers_threw_.load(); }
    std::size_t added() const { return added_; }

private:
    const std::thread::id caller_ = std::this_thread::get_id();
    std::atomic<std::size_t> helpers_threw_{0};
    std::size_t added_ = 0;
};

// An exception on a walking helper ends the walk: every thread stops and is
// joined, and the exception comes out of the walk on the caller's thread,
// never out of the helper's, which would end the process. Which thread
// lists which folder is the machine's choice: a walk is repeated until a
// helper has listed one.
TEST(WalkFiles, AnExceptionOnAHelperComesOutOfTheWalk) {
    TempDir dir;
    constexpr std::size_t FOLDERS = 64, FILES = 8;
    for (std::size_t d = 0; d < FOLDERS; ++d)
        for (std::size_t f = 0; f < FILES; ++f) dir.write("d" + std::to_string(d) + "/f" + std::to_string(f), "x");
    for (const std::size_t threads : {2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        bool helper_threw = false;
        for (int attempt = 0; attempt < 100 && !helper_threw; ++attempt) {
            HelpersOutOfMemorySink sink;
            std::string outcome;
            try {
                outcome = os::walk_files(dir.path(), sink, threads) ? "walked" : "failed";
            } catch (const std::bad_alloc&) {
                outcome = "out of memory";
            }
            helper_threw = sink.helpers_threw() > 0;
            ASSERT_EQ(outcome, helper_threw ? "out of memory" : "walked");
            EXPECT_EQ(sink.added(), helper_threw ? 0 : FOLDERS * FILES);
        }
        EXPECT_TRUE(helper_threw) << "no helper listed a folder in 100 walks";
    }
}

// A tree deeper than a small stack could follow by recursion is listed and
// freed all the same.
TEST(WalkFiles, DeepTreeOnASmallStack) {
    TempDir dir;
    constexpr int DEPTH = 1500;  // "d/" each: within PATH_MAX, so the folder can be removed again
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < DEPTH && fd >= 0; ++i) {
        const int next = mkdirat(fd, "d", 0755) == 0 ? openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    const int leaf = openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(fd);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(write(leaf, "x", 1), 1);
    close(leaf);
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Same, [&]() -> std::string {
        std::string out = "not run";
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 32 * 1024);
        struct Call {
            const fs::path* root;
            std::string* out;
        } call{&root, &out};
        pthread_t thread;
        const auto body = [](void* arg) -> void* {
            auto* c = static_cast<Call*>(arg);
            RecordingSink sink;
            const auto walked = os::walk_files(*c->root, sink, 1);
            *c->out = walked ? std::to_string(sink.paths.size()) + " " + sink.paths.front().substr(2 * DEPTH) : "failed";
            return nullptr;
        };
        if (pthread_create(&thread, &attr, body, &call) != 0) return "skip: no thread";
        pthread_join(thread, nullptr);
        return out;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "1 leaf");
}

// Folders whose files' sizes cannot be read: however many threads walk, the
// failure is the one a walk on one thread meets first, in listing order (which
// is seldom name order here).
TEST(WalkFiles, ReportsTheFailureOneThreadMeetsFirst) {
    TempDir dir;
    // Here ext4 lists these in hash order, and tmpfs lists the newest first.
    const std::vector<std::string> shut = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
    for (const std::string& top : shut) {
        dir.write(top + "/open/file", "1");
        dir.write(top + "/shut/file", "22");
        for (int i = 0; i < 6; ++i) dir.write(top + "/more" + std::to_string(i) + "/f", "x");
    }
    test::open_for_others(dir.path());
    for (const auto& top : shut)
        fs::permissions(dir.path() / top / "shut", fs::perms::owner_read | fs::perms::others_read);
    // The folder a walk in listing order reaches first of the two.
    std::string first;
    if (DIR* d = opendir(dir.path().c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (std::find(shut.begin(), shut.end(), name) != shut.end()) {
                first = name;
                break;
            }
        }
        closedir(d);
    }
    ASSERT_FALSE(first.empty());
    const auto root = dir.path();
    const auto result = test::run_in_child(test::ChildUser::Nobody, [&]() -> std::string {
        if (access(root.c_str(), X_OK) != 0) return "skip: the temporary folder is not reachable";
        if (access((root / "q/shut").c_str(), X_OK) == 0) return "skip: access is not denied here";
        std::string out = walk_text(root, 1) + "\n";
        for (int round = 0; round < 10; ++round) {
            const std::string many = walk_text(root, 8);
            if (many + "\n" != out) return out + "but on 8 threads: " + many;
        }
        return out;
    });
    if (!result) GTEST_SKIP() << "could not run the walk as an unprivileged user";
    if (result->starts_with("skip")) GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "failed at " + first + "/shut/file: " + os_error(EACCES).text() + "\n");
}

}  // namespace
}  // namespace qv
