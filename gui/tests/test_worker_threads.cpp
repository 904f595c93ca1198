// Reading ahead on many threads changes nothing a user or a test can see: the
// same folders run with one thread and with many give the same outcomes,
// findings in the same order, the same baseline bytes and the same progress.
#include <gtest/gtest.h>
#include <xxhash.h>

#ifdef _WIN32
#include <windows.h>

#include <mutex>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "child.h"
#include "core/manifest.h"
#include "core/native_text.h"
#include "refused_threads.h"
#include "src/worker.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::RecordingSink;
using test::SteppingClock;
using test::TempDir;

constexpr std::uint64_t MiB = 1048576;
constexpr std::size_t MANY = 8;

// A file of `size` bytes, mostly a hole, with `mark` written at a few offsets
// (every sample piece of a large file sees one).
void sparse(const TempDir& dir, const std::string& relative, std::uint64_t size, char mark) {
    const fs::path path = dir.write(relative, "");
    ASSERT_TRUE(test::make_sparse_file(path, size));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint64_t at = 0; at < size; at += size / 9 + 1) file.seekp(static_cast<std::streamoff>(at)).put(mark);
    ASSERT_TRUE(file.flush());
}

// The normalised baseline: `created_at` is the only field that may differ
// between two runs of the same content.
std::string baseline_line(const fs::path& folder) {
    const auto bytes = test::read_bytes(folder / BASELINE_FILE_NAME);
    if (bytes.empty()) return "baseline: none";
    auto manifest = manifest_from_bytes(bytes);
    if (!manifest) return "baseline: " + manifest.error().text();
    manifest->created_at = 0;
    const auto normal = manifest_to_bytes(*manifest);
    std::ostringstream out;
    out << "baseline: " << manifest->files.size() << " records, xxh3 " << std::hex
        << XXH3_64bits(normal->data(), normal->size());
    return out.str();
}

std::string report_lines(const VerifyReport& r) {
    std::ostringstream out;
    out << "checked " << r.files_checked << " bytes " << r.bytes_read << " ms " << r.elapsed_ms << " verdict "
        << static_cast<int>(r.verdict) << "\n";
    for (const Finding& f : r.findings)
        out << "finding " << static_cast<int>(f.kind) << " " << f.disk_size << " " << f.baseline_size << " " << f.path
            << " " << f.hint.value_or("-") << "\n";
    return out.str();
}

std::string outcome_lines(const OperationOutcome& outcome) {
    if (const auto* v = std::get_if<Verified>(&outcome))
        return v->result ? "verified: " + report_lines(*v->result) : "verify failed: " + v->result.error().text() + "\n";
    if (const auto* c = std::get_if<Created>(&outcome))
        return c->result ? "created: " + std::to_string(c->result->files.size()) + " records, total " +
                               std::to_string(c->result->total_size) + "\n"
                         : "create failed: " + c->result.error().text() + "\n";
    if (const auto* u = std::get_if<Updated>(&outcome))
        return u->result ? "updated: " + report_lines(*u->result) : "update failed: " + u->result.error().text() + "\n";
    if (std::holds_alternative<BaselineFound>(outcome)) return "a baseline was already there\n";
    return "cancelled\n";
}

// One run, written down: every progress message, the outcome and the baseline
// left in the folder. The clock advances `step` per reading, so the throttle
// lets through the same messages whatever the run's real speed.
std::string logged_run(const fs::path& folder, OperationMode mode, std::size_t threads,
                       std::chrono::milliseconds step) {
    RecordingSink sink;
    SteppingClock clock(step);
    OperationRequest request;
    request.folder = folder;
    request.game_name = "Game";
    request.mode = mode;
    request.hashing_threads = threads;
    const OperationOutcome outcome = perform_folder_operation(request, sink, clock.reader());
    std::ostringstream out;
    out << "run " << static_cast<int>(mode) << "\n";
    for (const ProgressTick& t : sink.ticks)
        out << "tick " << t.done << "/" << t.total << " " << t.current_path << " " << t.rate_mb_s << " "
            << t.elapsed_secs << "\n";
    for (const ProgressCounts& c : sink.counts) out << "counts " << c.done << "/" << c.total << "\n";
    // Error texts name the file; the two runs use different temporary folders.
    std::string outcome_text = outcome_lines(outcome);
    const std::string folder_text = folder.string();
    for (std::size_t at; (at = outcome_text.find(folder_text)) != std::string::npos;)
        outcome_text.replace(at, folder_text.size(), "<folder>");
    out << outcome_text << baseline_line(folder) << "\n";
    return out.str();
}

// Ends what unreadable() below did, once a scenario is done.
void forget_unreadable();

struct Step {
    OperationMode mode;
    std::function<void(const TempDir&)> before = {};  // changes made to the folder first
    bool as_nobody = false;                            // run by an unprivileged user (root reads anything)
};

struct Scenario {
    const char* name;
    std::function<void(const TempDir&)> build;
    std::vector<Step> steps;
    std::chrono::milliseconds clock_step{11};
};

std::vector<std::string> transcript(const Scenario& scenario, std::size_t threads) {
    TempDir dir;
    scenario.build(dir);
    std::vector<std::string> runs;
    for (const Step& step : scenario.steps) {
        if (step.before) step.before(dir);
        if (!step.as_nobody) {
            runs.push_back(logged_run(dir.path(), step.mode, threads, scenario.clock_step));
            continue;
        }
#ifdef _WIN32
        // Windows refuses the read itself (unreadable() below), to everyone.
        runs.push_back(logged_run(dir.path(), step.mode, threads, scenario.clock_step));
#else
        test::open_for_others(dir.path());
        auto text = test::run_in_child(test::ChildUser::Nobody, [&] {
            return logged_run(dir.path(), step.mode, threads, scenario.clock_step);
        });
        runs.push_back(text.value_or("the unprivileged run could not start"));
#endif
    }
    forget_unreadable();
    return runs;
}

void write_files(const TempDir& dir, int count) {
    for (int i = 0; i < count; ++i) dir.write("data/f" + std::to_string(i) + ".pak", "content " + std::to_string(i));
}

const OperationMode Create = OperationMode::Create, Verify = OperationMode::Verify, Update = OperationMode::Update;

#ifdef _WIN32
// Windows has no permission bits that refuse a read (Wine keeps no access
// lists): this program's own opens of the files named here for their data
// are refused as access to them would be, while the test's writes go on.
std::mutex unreadable_mutex;
std::vector<std::wstring> unreadable_files;  // "\\"-separated, below any folder
decltype(&CreateFileW) system_create_file = nullptr;

HANDLE WINAPI refusing_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE model) {
    if (access & (GENERIC_READ | FILE_READ_DATA)) {
        const std::wstring_view path(name);
        std::lock_guard lock(unreadable_mutex);
        for (const std::wstring& file : unreadable_files) {
            if (path.ends_with(file)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    return system_create_file(name, access, share, security, disposition, flags, model);
}

void unreadable(const TempDir&, const std::string& relative) {
    static const bool installed = [] {
        system_create_file = reinterpret_cast<decltype(&CreateFileW)>(
            test::replace_import("CreateFileW", reinterpret_cast<void*>(&refusing_create_file)));
        return system_create_file != nullptr;
    }();
    ASSERT_TRUE(installed) << "this program imports no CreateFileW";
    std::lock_guard lock(unreadable_mutex);
    unreadable_files.push_back(fs::path(L"\\" + os::from_utf8(relative)).make_preferred().native());
}

void forget_unreadable() {
    std::lock_guard lock(unreadable_mutex);
    unreadable_files.clear();
}
#else
void unreadable(const TempDir& dir, const std::string& relative) {
    fs::permissions(dir.path() / relative, fs::perms::none);
}

void forget_unreadable() {}
#endif

const Scenario SCENARIOS[] = {
    {"empty folder", [](const TempDir&) {}, {{Create}, {Verify}, {Update}}},
    {"one file", [](const TempDir& d) { d.write("game.exe", "binary"); }, {{Create}, {Verify}, {Update}}},
    {"2000 files, not fast",
     [](const TempDir& d) {
         write_files(d, 1999);
         d.write("bin/game.exe", "binary");
     },
     {{Create},
      {Verify,
       [](const TempDir& d) {
           d.write("data/f10.pak", "CONTENT 10");
           d.write("data/f11.pak", "grown content 11");
       }},
      {Update}}},
    {"2001 files, fast",
     [](const TempDir& d) {
         write_files(d, 2000);
         d.write("bin/game.exe", "binary");
     },
     {{Create},
      {Verify,
       [](const TempDir& d) {
           d.write("data/f10.pak", "CONTENT 10");  // size-only: unseen
           d.write("bin/game.exe", "BINARY");
       }},
      {Update}}},
    {"sizes across the sampling limits",
     [](const TempDir& d) {
         const std::uint64_t sizes[] = {0, 1, 16 * MiB, 16 * MiB + 1, 50 * MiB - 1, 50 * MiB, 64 * MiB};
         // Appended, not added: GCC 12 warns falsely (-Wrestrict) on "s" + ... + ".bin" at -O3.
         for (std::size_t i = 0; i < std::size(sizes); ++i)
             sparse(d, std::string("s").append(std::to_string(i)).append(".bin"), sizes[i], 'a');
     },
     {{Create},
      {Verify,
       [](const TempDir& d) {
           sparse(d, "s3.bin", 16 * MiB + 1, 'b');
           sparse(d, "s6.bin", 64 * MiB, 'b');
       }},
      {Update, [](const TempDir& d) { sparse(d, "s5.bin", 50 * MiB + 7, 'c'); }},
      {Verify}}},
    {"missing, changed, resized, untracked and ignored files",
     [](const TempDir& d) {
         for (char c = 'a'; c <= 'j'; ++c) d.write(std::string("data/") + c + ".pak", std::string(1 + c - 'a', c));
     },
     {{Create},
      {Verify,
       [](const TempDir& d) {
           fs::remove(d.path() / "data/b.pak");
           d.write("data/c.pak", "CCC");
           d.write("data/d.pak", "resized");
           d.write("data/x.pak", "untracked");
           d.write("y.dll", "injected");
           d.write(".quorvantisignore", "data/e.pak\n");
       }},
      {Update},
      {Verify}}},
    {"unreadable files in the middle",
     [](const TempDir& d) { write_files(d, 10); },
     {{Create},
      {Verify, [](const TempDir& d) { unreadable(d, "data/f3.pak"), unreadable(d, "data/f7.pak"); }, true},
      {Update,
       [](const TempDir& d) {
           d.write("data/f3.pak", "another size");
           d.write("data/f7.pak", "another size");
       },
       true},
      {Create, {}, true}},
     std::chrono::milliseconds(31)},
};

// The first line where two transcripts part, or empty.
std::string first_difference(const std::string& one, const std::string& many) {
    std::istringstream a(one), b(many);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, la)), more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b) return {};
        if (!more_a || !more_b || la != lb)
            return "line " + std::to_string(line) + ": one thread \"" + (more_a ? la : "<end>") + "\", " +
                   std::to_string(MANY) + " threads \"" + (more_b ? lb : "<end>") + "\"";
    }
}

TEST(WorkerThreads, ManyThreadsRunExactlyAsOne) {
    for (const Scenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.name);
        const auto one = transcript(scenario, 1);
        const auto many = transcript(scenario, MANY);
        ASSERT_EQ(one.size(), many.size());
        for (std::size_t s = 0; s < one.size(); ++s)
            EXPECT_EQ(first_difference(one[s], many[s]), "") << "step " << s + 1 << "\n" << many[s].substr(0, 2000);
    }
}

// The system refusing threads (a limit on a process's or a container's
// threads), whether it gave the run a few first or none: every run still ends
// exactly as with one thread.
TEST(WorkerThreads, RefusedThreadsChangeNothing) {
    for (const Scenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.name);
        const auto one = transcript(scenario, 1);
        for (const std::size_t allowed : {0, 1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << allowed << " threads allowed");
            test::ThreadsRefusedAfter refused(allowed);
            const auto many = transcript(scenario, MANY);
            ASSERT_EQ(one.size(), many.size());
            for (std::size_t s = 0; s < one.size(); ++s)
                EXPECT_EQ(first_difference(one[s], many[s]), "") << "step " << s + 1 << "\n" << many[s].substr(0, 2000);
        }
    }
}

TEST(WorkerThreads, TheFirstUnreadableFileInListOrderEndsTheRun) {
    const Scenario& scenario = SCENARIOS[std::size(SCENARIOS) - 1];
    const auto runs = transcript(scenario, MANY);
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t s = 1; s < runs.size(); ++s) {
        SCOPED_TRACE(runs[s]);
        // data/f3.pak is the fourth file; data/f7.pak, also unreadable, is never reached.
        EXPECT_NE(runs[s].find(" 4/10"), std::string::npos);
        EXPECT_EQ(runs[s].find(" 5/10"), std::string::npos);
#ifdef _WIN32
        const std::string refused = "<folder>\\data\\f3.pak: " + os_error(ERROR_ACCESS_DENIED).text();
#else
        const std::string refused = "<folder>/data/f3.pak: Permission denied (os error 13)";
#endif
        EXPECT_NE(runs[s].find("failed: IO error for operation on " + refused + "\n"), std::string::npos);
    }
}

// Cancel pressed while many large files are being read ahead: the run ends
// cancelled, posts nothing more and leaves the previous baseline as it was.
TEST(WorkerThreads, CancelWhileLargeFilesAreReadAhead) {
    for (OperationMode mode : {Create, Verify, Update}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        for (int i = 0; i < 12; ++i) sparse(dir, "big" + std::to_string(10 + i) + ".pak", 49 * MiB, 'a');
        ASSERT_NE(logged_run(dir.path(), Create, MANY, std::chrono::milliseconds(31)).find("created:"),
                  std::string::npos);
        const auto before = test::read_bytes(dir.path() / BASELINE_FILE_NAME);
        for (int i = 0; i < 12; ++i) sparse(dir, "big" + std::to_string(10 + i) + ".pak", 49 * MiB + 1, 'b');

        StopSource cancel;
        std::uint64_t last_post = 0;
        RecordingSink sink;
        sink.on_post = [&](std::uint64_t done, std::uint64_t) {
            last_post = done;
            if (done == 2) cancel.request_stop();
        };
        SteppingClock clock(std::chrono::milliseconds(31));
        OperationRequest request;
        request.folder = dir.path();
        request.mode = mode;
        request.stop = cancel.get_token();
        request.hashing_threads = MANY;
        const OperationOutcome outcome = perform_folder_operation(request, sink, clock.reader());
        EXPECT_TRUE(std::holds_alternative<Cancelled>(outcome)) << outcome_lines(outcome);
        EXPECT_EQ(last_post, 2u);
        EXPECT_EQ(test::read_bytes(dir.path() / BASELINE_FILE_NAME), before);
    }
}

}  // namespace
}  // namespace qv
