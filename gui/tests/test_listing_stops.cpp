// A folder's listing, its baseline's read and its ignore file's read on a slow
// disk: Cancel, the window closing and a baseline that cannot be loaded each
// end them, not just what comes after them. And on a disk whose calls a signal interrupts, the
// run goes on as usual.
//
// The disk is slowed here by this executable's own fstatat, which the walk
// calls for the size of each file, and read (on Windows its FindNextFileW,
// which lists each file with its size, and ReadFile): a file named slow* and
// each read of a baseline (or ignore file) the test names are held at a gate that the test
// opens, so the listing or the read stands still exactly where the test wants
// it. On POSIX its fstatat and fstat fail every other call for the file named
// eintr* with EINTR, as a network or FUSE file system may.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "core/manifest.h"
#include "core/scan.h"
#include "core/stop.h"
#include "core/threads.h"
#include "src/run_controller.h"
#include "src/services/preview.h"
#include "src/worker.h"

namespace qv::test {
namespace {

// Where slow files wait. Unarmed, they pass at once.
class Gate {
public:
    static constexpr std::size_t ALL = std::numeric_limits<std::size_t>::max();

    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
        permits_ = 0;
        arrived_ = 0;
        passed_ = 0;
    }
    void disarm() { let(ALL); }
    // Lets `count` more slow files through (ALL: every one from now on).
    void let(std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            if (count == ALL) armed_ = false;
            permits_ += count == ALL ? 0 : count;
        }
        changed_.notify_all();
    }
    // Until the `count`-th slow file has come to the gate since it was armed,
    // or `done` holds. False when it does not come (a hang) or `done` came first.
    bool wait_for_arrival(std::size_t count, const std::function<bool()>& done = {}) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= count || (done && done()); });
        return arrived_ >= count;
    }
    // Wakes a wait_for_arrival whose `done` may hold now.
    void notify() {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    std::size_t passed() {
        std::lock_guard lock(mutex_);
        return passed_;
    }

    // In fstatat, for a file named slow*.
    void pass() {
        std::unique_lock lock(mutex_);
        if (armed_) {
            ++arrived_;
            changed_.notify_all();
            // The bound is only for a test that went wrong: never a hang.
            changed_.wait_for(lock, std::chrono::minutes(1), [&] { return !armed_ || permits_ > 0; });
            if (armed_ && permits_ > 0) --permits_;
        }
        ++passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    std::size_t permits_ = 0;
    std::size_t arrived_ = 0;
    std::size_t passed_ = 0;
};

// Slow files of the listing.
Gate& gate() {
    static Gate g;
    return g;
}

// Reads of the baseline whose file number is `slow_baseline`.
Gate& read_gate() {
    static Gate g;
    return g;
}
std::atomic<std::uint64_t> slow_baseline{0};

}  // namespace
}  // namespace qv::test

#ifdef _WIN32
namespace {

std::uint64_t file_number(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return 0;
    return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

decltype(&FindNextFileW) system_find_next = nullptr;
decltype(&ReadFile) system_read_file = nullptr;

BOOL WINAPI gated_find_next(HANDLE find, LPWIN32_FIND_DATAW entry) {
    const BOOL found = system_find_next(find, entry);
    if (found && std::wcsncmp(entry->cFileName, L"slow", 4) == 0) qv::test::gate().pass();
    return found;
}

BOOL WINAPI gated_read_file(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    if (const std::uint64_t slow = qv::test::slow_baseline.load(); slow != 0 && file_number(file) == slow)
        qv::test::read_gate().pass();
    return system_read_file(file, buffer, size, got, overlapped);
}

// In this program's imports of FindNextFileW and ReadFile, before any test runs.
const bool gates_installed = [] {
    system_find_next = reinterpret_cast<decltype(&FindNextFileW)>(
        qv::test::replace_import("FindNextFileW", reinterpret_cast<void*>(&gated_find_next)));
    system_read_file = reinterpret_cast<decltype(&ReadFile)>(
        qv::test::replace_import("ReadFile", reinterpret_cast<void*>(&gated_read_file)));
    return system_find_next != nullptr && system_read_file != nullptr;
}();

}  // namespace

namespace qv::test {
namespace {

std::uint64_t file_number(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const std::uint64_t number = ::file_number(file);
    CloseHandle(file);
    return number;
}

}  // namespace
}  // namespace qv::test
#else
namespace qv::test {
namespace {

using RealFstat = int (*)(int, struct stat*);
RealFstat real_fstat() {
    static const auto real = reinterpret_cast<RealFstat>(dlsym(RTLD_NEXT, "fstat"));
    return real;
}

std::uint64_t file_number(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::atomic<unsigned> eintr_calls{0};
std::atomic<ino_t> eintr_inode{0};  // the eintr* file's, once the test made it

// Whether this call on the eintr* file fails: every other one, so that each
// place that asks meets the signal once and succeeds when it asks again.
int interrupted() {
    if (eintr_calls++ % 2 != 0) return 0;
    errno = EINTR;
    return -1;
}

}  // namespace
}  // namespace qv::test

extern "C" int fstatat(int dir, const char* name, struct stat* st, int flags) noexcept {
    using Real = int (*)(int, const char*, struct stat*, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fstatat"));
    if (std::strncmp(name, "slow", 4) == 0) qv::test::gate().pass();
    if (std::strstr(name, "eintr") != nullptr && qv::test::interrupted() != 0) return -1;
    return real(dir, name, st, flags);
}

extern "C" int fstat(int fd, struct stat* st) noexcept {
    const int result = qv::test::real_fstat()(fd, st);
    if (result == 0 && st->st_ino == qv::test::eintr_inode.load() && qv::test::interrupted() != 0) return -1;
    return result;
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    using Real = ssize_t (*)(int, void*, size_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
    if (const std::uint64_t slow = qv::test::slow_baseline.load(); slow != 0) {
        struct stat st {};
        if (qv::test::real_fstat()(fd, &st) == 0 && st.st_ino == slow) qv::test::read_gate().pass();
    }
    return real(fd, buffer, size);
}
#endif

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t SLOW_FILES = 2000;

// Tells when the first thread started from now on has run its body: in a run,
// the thread that loads the baseline beside the listing.
class FirstThreadWatch {
public:
    FirstThreadWatch()
        : previous_(replace_thread_starter([this](ThreadBody body) -> IoResult<Thread> {
              if (started_.exchange(true)) return previous_(std::move(body));
              return previous_([this, body = std::move(body)](StopToken stop) {
                  body(stop);
                  {
                      std::lock_guard lock(mutex_);
                      done_ = true;
                  }
                  changed_.notify_all();
              });
          })) {}
    ~FirstThreadWatch() { replace_thread_starter(std::move(previous_)); }
    FirstThreadWatch(const FirstThreadWatch&) = delete;
    FirstThreadWatch& operator=(const FirstThreadWatch&) = delete;

    // The bound is only for a test that went wrong.
    bool wait_until_done() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return done_; });
    }

private:
    std::atomic<bool> started_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    ThreadStarter previous_;
};

// A game folder whose listing stalls in slow/: files elsewhere list at once.
void write_game(const TempDir& dir) {
#ifdef _WIN32
    ASSERT_TRUE(gates_installed) << "this program imports no FindNextFileW or ReadFile to slow";
#endif
    dir.write("bin/game.exe", "binary");
    for (std::size_t i = 0; i < SLOW_FILES; ++i) dir.write("data/slow" + std::to_string(i) + ".pak", "x");
}

OperationRequest request_for(const TempDir& dir, OperationMode mode, StopToken stop = {}) {
    OperationRequest request;
    request.folder = dir.path();
    request.game_name = "Game";
    request.mode = mode;
    request.stop = std::move(stop);
    return request;
}

std::string outcome_text(const OperationOutcome& outcome) {
    const auto text = [](const auto& result) { return result ? std::string("done") : result.error().text(); };
    if (const auto* v = std::get_if<Verified>(&outcome)) return "verified: " + text(v->result);
    if (const auto* c = std::get_if<Created>(&outcome)) return "created: " + text(c->result);
    if (const auto* u = std::get_if<Updated>(&outcome)) return "updated: " + text(u->result);
    return "cancelled";
}

std::string unslowed_run(const TempDir& dir, OperationMode mode) {
    RecordingSink sink;
    return outcome_text(perform_folder_operation(request_for(dir, mode), sink));
}

struct Mode {
    const char* name;
    OperationMode mode;
    const char* outcome;  // outcome_text's word for this mode
};
const Mode MODES[] = {{"create", OperationMode::Create, "created"},
                      {"verify", OperationMode::Verify, "verified"},
                      {"update", OperationMode::Update, "updated"}};

// What stands still on the slow disk: the listing of slow/ (each of its files
// a step), or the read of a large baseline (each chunk read a step).
struct Slow {
    const char* name;
    Gate& (*gate)();
    std::size_t steps;
    void (*prepare)(const TempDir&);  // the game folder and its baseline
    std::vector<Mode> modes;          // the runs that wait for it
};

constexpr std::size_t LARGE_BASELINE_RECORDS = 80000;  // about 4.5 MiB
constexpr std::size_t LARGE_BASELINE_READS = 60;       // at least
constexpr std::size_t READ_CHUNK = 65536;

void slow_listing(const TempDir& dir) {
    write_game(dir);
    slow_baseline = 0;
    ASSERT_EQ(unslowed_run(dir, OperationMode::Create), "created: done");
}

void slow_baseline_read(const TempDir& dir) {
    dir.write("bin/game.exe", "binary");
    Manifest manifest;
    manifest.game_name = "Game";
    for (std::size_t i = 0; i < LARGE_BASELINE_RECORDS; ++i)
        manifest.files.push_back(FileRecord{"data/a-long-folder-name/file" + std::to_string(i) + ".pak", 1,
                                            FileHash::size_only()});
    manifest.file_count = manifest.files.size();
    const auto bytes = manifest_to_bytes(manifest);
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), LARGE_BASELINE_READS * READ_CHUNK);
#ifdef _WIN32
    ASSERT_TRUE(gates_installed) << "this program imports no FindNextFileW or ReadFile to slow";
#endif
    slow_baseline = file_number(dir.write(".qvantis", *bytes));
    ASSERT_NE(slow_baseline.load(), 0u);
}

// An ignore file at the size cap, read a chunk at a time like the large baseline.
void slow_ignore_file_read(const TempDir& dir) {
    slow_baseline = 0;
    dir.write("bin/game.exe", "binary");
    ASSERT_EQ(unslowed_run(dir, OperationMode::Create), "created: done");
    std::string lines;
    while (lines.size() + 64 < IGNORE_FILE_MAX_BYTES) lines += "Saved/*/slot_" + std::to_string(lines.size()) + "_*.sav\n";
    ASSERT_GT(lines.size(), LARGE_BASELINE_READS * READ_CHUNK);
#ifdef _WIN32
    ASSERT_TRUE(gates_installed) << "this program imports no FindNextFileW or ReadFile to slow";
#endif
    slow_baseline = file_number(dir.write(".quorvantisignore", lines));
    ASSERT_NE(slow_baseline.load(), 0u);
}

const Slow SLOW[] = {
    {"slow listing", gate, SLOW_FILES, slow_listing, {MODES[0], MODES[1], MODES[2]}},
    {"slow baseline read", read_gate, LARGE_BASELINE_READS, slow_baseline_read, {MODES[1], MODES[2]}},
    {"slow ignore file read", read_gate, LARGE_BASELINE_READS, slow_ignore_file_read, {MODES[0], MODES[1], MODES[2]}},
};

// Cancel pressed while the listing stands on a slow file, or while the
// baseline's or the ignore file's read stands on a slow chunk: the run ends as cancelled as soon as
// that step is done, goes no further and writes nothing.
TEST(SlowDisk, CancelEndsTheListingAndTheBaselineRead) {
    for (const Slow& slow : SLOW) {
        for (const Mode& m : slow.modes) {
            SCOPED_TRACE(std::string(slow.name) + ", " + m.name);
            TempDir dir;
            slow.prepare(dir);
            const auto baseline = read_bytes(dir.path() / ".qvantis");

            Gate& g = slow.gate();
            g.arm();
            StopSource cancel;
            // The step at hand completes once Cancel is pressed.
            const StopCallback step_done(cancel.get_token(), [&g] { g.disarm(); });
            Thread user([&] {
                if (g.wait_for_arrival(1)) cancel.request_stop();
            });
            RecordingSink sink;
            const OperationOutcome outcome =
                perform_folder_operation(request_for(dir, m.mode, cancel.get_token()), sink);
            EXPECT_EQ(outcome_text(outcome), "cancelled");
            EXPECT_LT(g.passed(), slow.steps / 2) << "it went on after Cancel";
            EXPECT_TRUE(sink.ticks.empty() && sink.counts.empty());
            EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), baseline);
            g.disarm();
        }
    }
    slow_baseline = 0;
}

// The window closes while a run or the Update Baseline preview lists a slow
// folder or reads a slow baseline or ignore file: stop_all returns once the step at hand is
// done, without waiting for the rest.
TEST(SlowDisk, ClosingTheWindowStopsTheListingAndTheBaselineRead) {
    struct Body {
        const char* name;
        std::function<void(const TempDir&, StopToken)> run;
    };
    const Body bodies[] = {
        {"verify",
         [](const TempDir& dir, StopToken stop) {
             RecordingSink sink;
             (void)perform_folder_operation(request_for(dir, OperationMode::Verify, std::move(stop)), sink);
         }},
        {"preview",
         [](const TempDir& dir, StopToken stop) {
             compare_with_baseline(dir.path(), QString::fromStdString(dir.path().string()), WeakWindow(),
                                   std::make_shared<AppState>(), stop);
         }},
    };
    for (const Slow& slow : SLOW) {
        for (const Body& body : bodies) {
            SCOPED_TRACE(std::string(slow.name) + ", " + body.name);
            TempDir dir;
            slow.prepare(dir);

            Gate& g = slow.gate();
            g.arm();
            RunController controller;
            ASSERT_TRUE(controller.start([&](StopToken stop) {
                const StopCallback step_done(stop, [&g] { g.disarm(); });
                body.run(dir, stop);
            }));
            ASSERT_TRUE(g.wait_for_arrival(1));
            controller.stop_all();  // what closing the window does
            EXPECT_LT(g.passed(), slow.steps / 2) << "the window waited for it";
            g.disarm();
        }
    }
    slow_baseline = 0;
}

// A baseline that cannot be loaded ends the listing beside it: the run ends
// with that error while most of the slow folder is still unlisted. The slow
// files pass one at a time until the run has ended.
TEST(SlowDisk, UnreadableBaselineEndsTheListing) {
    for (const Mode& m : {MODES[1], MODES[2]}) {
        SCOPED_TRACE(m.name);
        TempDir dir;
        write_game(dir);
        dir.write(".qvantis", "not a baseline");

        gate().arm();
        FirstThreadWatch loader;
        std::atomic<bool> ended{false};
        OperationOutcome outcome;
        Thread run([&] {
            RecordingSink sink;
            outcome = perform_folder_operation(request_for(dir, m.mode), sink);
            ended = true;
            gate().notify();
        });
        // Slow files pass only once the load has failed, however late a busy machine runs it.
        ASSERT_TRUE(loader.wait_until_done());
        for (std::size_t k = 1; gate().wait_for_arrival(k, [&] { return ended.load(); }); ++k) gate().let(1);
        run.join();
        EXPECT_TRUE(outcome_text(outcome).starts_with(std::string(m.outcome) + ": Failed to load baseline: "))
            << outcome_text(outcome);
        EXPECT_LT(gate().passed(), SLOW_FILES / 2) << "the listing went on after the baseline failed";
        gate().disarm();
    }
}

#ifndef _WIN32
// A stat that a signal interrupts is asked again: the run ends as it would
// have without the signal, never as cancelled.
TEST(InterruptedDisk, RunsGoOnPastAnInterruptedStat) {
    TempDir dir;
    dir.write("bin/game.exe", "binary");
    struct stat st {};
    ASSERT_EQ(::stat(dir.write("data/eintr.pak", "interrupted").c_str(), &st), 0);
    eintr_inode = st.st_ino;
    for (const Mode& m : MODES) {
        SCOPED_TRACE(m.name);
        const unsigned before = eintr_calls.load();
        EXPECT_EQ(unslowed_run(dir, m.mode), std::string(m.outcome) + ": done");
        EXPECT_GE(eintr_calls.load() - before, 2u) << "no stat of the file was interrupted";
    }
    const Manifest baseline = read_baseline(dir.path());
    ASSERT_EQ(baseline.files.size(), 2u);
    EXPECT_EQ(baseline.files[1].path, "data/eintr.pak");
    EXPECT_EQ(baseline.files[1].hash.kind, FileHash::Kind::Full);
    eintr_inode = 0;
}
#endif

}  // namespace
}  // namespace qv::test
