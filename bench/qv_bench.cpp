// End-to-end speed of the create, verify and update runs through the real
// worker, set against the best peers measured in the same run on the same files:
// `xxhsum -H3` split over one process per core, and a plain 1 MiB-buffer reader
// on one thread and on one per core. Warm page cache; medians of several runs.
//
//   qv_bench [--profile default|large|tiny] [--size-mib N] [--runs N] [FOLDER]
//
// Without FOLDER it builds a synthetic game folder in a temporary directory and
// removes it afterwards: `default` about N MiB (1024), `large` about 2 GiB in
// some 5,000 files, `tiny` 20,000 files under 4 KiB. A FOLDER given gets a
// .qvantis for the length of the run and must not hold a baseline of its own.
//
// The peak memory of each run is measured in a child of its own,
// `qv_bench --run-alone create|verify|update|none FOLDER`, and so is that of
// reading the folder's largest file whole as a baseline is read,
// `qv_bench --run-alone read FILE`.
//
//   qv_bench --ignore-costs [--runs N]
//
// What an ignore file can cost: create and verify, each alone in a process, on
// a folder of 3,000 small files with ignore files filled to the size cap with
// the costliest shapes (and realistic lists: exact paths, and 20,000 general
// lines of about 23 bytes), set against the same runs without one: wall time
// and peak memory. Also, in this process: how many of the file's lines do not
// apply, how long reading it takes, and how long a reading stopped 0.1 s in
// takes to end after the stop ("-": it was done before). For the realistic
// general lines, a file that the last line names must stay out of the baseline.
#ifdef QV_BENCH_WINDOW
#include "window_verify.h"
#include "worker_runs.h"
#endif
#include "timing.h"
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/hasher.h"
#include "core/manifest.h"
#include "core/ordered_work.h"
#include "core/read_file.h"
#include "core/scan.h"
#include "os/system.h"
#include "platform/process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = 1048576;

// ---------------------------------------------------------------------------
// Synthetic game folder

struct Rng {
    std::uint64_t x;
    std::uint64_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

bool write_file(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::vector<std::uint64_t> block(MiB / 8);
    Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
    bool ok = true;
    for (std::uint64_t left = size; left > 0 && ok;) {
        for (auto& w : block) w = rng.next();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, MiB));
        ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
        left -= n;
    }
    return ::close(fd) == 0 && ok;
}

// The shape of a synthetic game folder.
struct Profile {
    const char* name;
    std::vector<double> big_mib;  // large archives
    double medium_mib;            // budget of 1-16 MiB assets, most near the low end
    std::uint64_t small_count;    // small files in nested folders
    double small_min, small_max;  // their size range in bytes (log-uniform)
};

const Profile PROFILES[] = {
    {"default", {60, 120, 300}, 480, 3000, 512, 65536},
    {"large", {60, 100, 150, 200, 300}, 1100, 4600, 512, 65536},
    {"tiny", {}, 0, 20000, 64, 4095},
};

// `profile` scaled by total_mib / 1024 (the tiny profile does not scale).
std::uint64_t build_corpus(const fs::path& root, const Profile& profile, std::uint64_t total_mib) {
    const double scale = static_cast<double>(total_mib) / 1024.0;
    const auto scaled = [&](double mib) { return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(mib * scale * MiB)); };
    Rng rng{42};
    std::uint64_t seed = 1, bytes = 0, files = 0;
    const auto add = [&](const fs::path& relative, std::uint64_t size) {
        if (!write_file(root / relative, size, seed++)) {
            std::fprintf(stderr, "cannot write %s\n", (root / relative).c_str());
            std::exit(1);
        }
        bytes += size;
        ++files;
    };

    for (std::size_t i = 0; i < profile.big_mib.size(); ++i)
        add(fs::path("Content/Paks") / ("pakchunk" + std::to_string(i) + ".pak"), scaled(profile.big_mib[i]));

    const char* kinds[] = {"Movies", "Audio", "Textures", "Maps"};
    const std::uint64_t medium_budget = profile.medium_mib > 0 ? scaled(profile.medium_mib) : 0;
    for (std::uint64_t used = 0, i = 0; used < medium_budget; ++i) {
        const auto size = static_cast<std::uint64_t>((1.0 + 15.0 * std::pow(rng.unit(), 6)) * MiB);
        add(fs::path("Content") / kinds[i % 4] / ("asset" + std::to_string(i) + ".bin"), size);
        used += size;
    }

    const bool tiny = profile.big_mib.empty();
    const auto small_count =
        tiny ? profile.small_count : std::max<std::uint64_t>(10, static_cast<std::uint64_t>(static_cast<double>(profile.small_count) * scale));
    const double span = profile.small_max / profile.small_min;
    for (std::uint64_t i = 0; i < small_count; ++i) {
        fs::path dir = "Data";
        const auto depth = 1 + rng.next() % 4;
        for (std::uint64_t d = 0; d < depth; ++d) {
            char name[] = {'d', static_cast<char>('0' + rng.next() % 6), '\0'};
            dir /= name;
        }
        const char* ext[] = {".json", ".lua", ".txt", ".xml", ".dat", ".ini"};
        const auto size = static_cast<std::uint64_t>(profile.small_min * std::pow(span, rng.unit()));
        add(dir / ("file" + std::to_string(i) + ext[i % 6]), size);
    }
    if (!tiny) {
        const std::vector<fs::path> binaries = {"Binaries/Win64/Game.exe", "Binaries/Win64/engine.dll", "game.ini"};
        for (const auto& b : binaries) add(b, 4 * MiB);
    }
    std::printf("built the %s corpus: %llu files, %.1f MiB\n", profile.name, static_cast<unsigned long long>(files),
                static_cast<double>(bytes) / MiB);
    return bytes;
}

// ---------------------------------------------------------------------------
// Child processes, always with an argument vector

// `name` as find_program finds it on PATH, as text.
std::optional<std::string> find_on_path(const std::string& name) {
    const auto program = qv::find_program(name);
    return program ? std::optional<std::string>(program->string()) : std::nullopt;
}

// Runs `program args...` with stderr discarded and stdout appended to `out`
// (discarded when empty); true when it exits with status 0.
bool run(const std::string& program, const std::vector<std::string>& args, const std::string& out = {}) {
    std::vector<char*> argv;
    std::string arg0 = program;
    argv.push_back(arg0.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `program fixed... files...` in as few invocations as the argument limit allows.
bool run_over_files(const std::string& program, const std::vector<std::string>& fixed,
                    const std::vector<std::string>& files, const std::string& out = {}) {
    constexpr std::size_t ARG_BYTES = 96 * 1024;
    std::vector<std::string> args = fixed;
    std::size_t bytes = 0;
    bool ok = true;
    for (const auto& f : files) {
        args.push_back(f);
        bytes += f.size() + 1;
        if (bytes >= ARG_BYTES) {
            ok = run(program, args, out) && ok;
            args = fixed;
            bytes = 0;
        }
    }
    if (args.size() > fixed.size()) ok = run(program, args, out) && ok;
    return ok;
}

// Runs `lane(k)` for k = 0 .. n-1 on threads of their own; true when all succeed.
bool in_parallel(std::size_t n, const std::function<bool(std::size_t)>& lane) {
    std::vector<char> ok(n, 0);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < n; ++k) threads.emplace_back([&, k] { ok[k] = lane(k) ? 1 : 0; });
    for (auto& t : threads) t.join();
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

// ---------------------------------------------------------------------------
// The peers

// The files dealt into `n` lanes of about equal bytes, largest first.
std::vector<std::vector<std::string>> split_by_bytes(const std::vector<std::string>& paths,
                                                     const std::vector<std::uint64_t>& sizes, std::size_t n) {
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return sizes[a] > sizes[b]; });
    std::vector<std::vector<std::string>> lanes(n);
    std::vector<std::uint64_t> load(n, 0);
    for (auto i : order) {
        const auto k = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        lanes[k].push_back(paths[i]);
        load[k] += sizes[i] + 4096;  // a file costs an open even when empty
    }
    return lanes;
}

// Reads every file whole through one 1 MiB buffer per lane; no hashing.
bool plain_read(const std::vector<std::string>& paths, std::size_t lanes) {
    std::atomic<std::size_t> next{0};
    return in_parallel(lanes, [&](std::size_t) {
        std::vector<char> buffer(MiB);
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return false;
            ssize_t got = 0;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
            }
            ::close(fd);
            if (got < 0) return false;
        }
        return true;
    });
}


// ---------------------------------------------------------------------------
// Report

double xxh_hash_s = NAN;   // median of the N-way xxhsum hashing
double xxh_check_s = NAN;  // median of the N-way xxhsum -c

void header() {
    std::printf("%-32s %8s %17s %14s %9s %9s\n", "step", "seconds", "(min-max)", "bytes", "MB/s", "x xxhsum");
}

// One line; `peer` is the N-way xxhsum time the step is set against.
void report(const std::string& name, const Timing& t, std::uint64_t bytes, double peer) {
    if (!t.ok()) {
        std::printf("%-32s failed\n", name.c_str());
        return;
    }
    const double s = t.median();
    char spread[40];
    std::snprintf(spread, sizeof spread, "(%.3f-%.3f)", t.low(), t.high());
    const double rate = static_cast<double>(bytes) / s / 1e6;
    std::printf("%-32s %8.3f %17s %14llu %9.1f", name.c_str(), s, spread, static_cast<unsigned long long>(bytes),
                bytes ? rate : 0.0);
    if (std::isnan(peer))
        std::printf(" %9s\n", "-");
    else
        std::printf(" %9.2f\n", s / peer);
}

int usage() {
    std::fprintf(stderr,
                 "usage: qv_bench [--profile default|large|tiny] [--size-mib N] [--runs N] [FOLDER]\n"
                 "       qv_bench --run-alone create|verify|update|none FOLDER   (one run, for its peak memory)\n"
                 "       qv_bench --run-alone read FILE   (FILE read whole as a baseline is, for the peak memory)\n"
                 "       qv_bench --ignore-costs [--runs N]   (runs with hostile ignore files)\n");
    return 2;
}

// ---------------------------------------------------------------------------
// One run in a process of its own, for its peak memory

constexpr std::string_view RUN_ALONE = "--run-alone";
constexpr std::string_view PEAK_RSS_KEY = "peak_rss_kib ";

// This process's peak resident memory since its exec, in KiB.
std::optional<std::uint64_t> own_peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return std::nullopt;
}

// The child's side: one run as a user starts it (`none` runs nothing: what
// the process costs by itself; `read` reads `folder`, a file, whole), then its
// peak memory on stdout.
int run_alone(const std::string& mode, const fs::path& folder) {
    std::string error;
    if (mode == "read") {
        const auto content = qv::read_file_bytes(folder, qv::ReadRule::RegularFileOnly, qv::BASELINE_MAX_BYTES);
        if (!content) error = content.error().text();
    }
#ifdef QV_BENCH_WINDOW
    else if (mode == "create")
        error = run_worker_once(folder, WorkerRun::Create);
    else if (mode == "verify")
        error = run_worker_once(folder, WorkerRun::Verify);
    else if (mode == "update")
        error = run_worker_once(folder, WorkerRun::Update);
    else if (mode != "none")
        return usage();
#else
    else if (mode != "none")
        error = "this build has no worker";
#endif
    if (!error.empty()) {
        std::fprintf(stderr, "%s %s: %s\n", mode.c_str(), folder.c_str(), error.c_str());
        return 1;
    }
    const auto kib = own_peak_rss_kib();
    if (!kib) {
        std::fprintf(stderr, "no peak memory in /proc/self/status\n");
        return 1;
    }
    std::printf("%s%llu\n", PEAK_RSS_KEY.data(), static_cast<unsigned long long>(*kib));
    return 0;
}

// The parent's side: the peak memory of `qv_bench --run-alone MODE FOLDER` in
// MiB, or what the child said on failure. The child reports its own figure:
// the ru_maxrss that wait4 gives for a child starts from the peak of the
// process that spawned it, here this benchmark's.
std::expected<double, std::string> peak_rss_alone(const std::string& mode, const fs::path& folder) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    std::string arg0 = "qv_bench", flag(RUN_ALONE), mode_arg = mode, folder_arg = folder.string();
    char* argv[] = {arg0.data(), flag.data(), mode_arg.data(), folder_arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(fds[0]);
    if (rc != 0) return std::unexpected(std::string("cannot start: ") + std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) output.pop_back();
    const auto at = output.rfind(PEAK_RSS_KEY);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos)
        return std::unexpected(!output.empty()      ? output
                               : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                     : "exit status " + std::to_string(WEXITSTATUS(status)));
    return static_cast<double>(std::strtoull(output.c_str() + at + PEAK_RSS_KEY.size(), nullptr, 10)) / 1024.0;
}

// ---------------------------------------------------------------------------
// What an ignore file costs a run

#ifdef QV_BENCH_WINDOW
// Lines made by `line(i)` for i = 0, 1, ... up to `count` of them or the size cap.
std::string ignore_file_of(const std::function<std::string(std::size_t)>& line, std::size_t count) {
    std::string content;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string next = line(i);
        if (content.size() + next.size() + 1 > qv::IGNORE_FILE_MAX_BYTES) break;
        content.append(next).push_back('\n');
    }
    return content;
}

// `i` as `width` letters and digits: distinct short names.
std::string short_name(std::size_t i, std::size_t width) {
    static constexpr std::string_view ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    std::string name;
    for (std::size_t k = 0; k < width; ++k, i /= ALPHABET.size()) name.push_back(ALPHABET[i % ALPHABET.size()]);
    return name;
}

// General lines as a user or a mod manager writes them: wildcards in the
// middle, a literal start or end of their own.
std::string realistic_line(std::size_t i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05zu", i);
    switch (i % 4) {
        case 0: return std::string("Mods/Mod_") + number + "_*/*.esp";
        case 1: return std::string("Data/*_") + number + "_backup.pak";
        case 2: return std::string("Saves/slot_") + number + "_*.sav";
        default: return std::string("Config/*/user_") + number + ".ini";
    }
}
constexpr std::size_t REALISTIC_LINES = 20000;

// What reading the ignore file in `folder` costs in this process: the median
// time of `runs` reads, the lines that do not apply, and how long a read
// stopped 0.1 s in takes to end after the stop (nothing when it was done before).
struct IgnoreLoad {
    Timing read;
    std::size_t not_applied = 0;
    std::optional<double> stop_seconds;
};

IgnoreLoad load_costs(const fs::path& folder, int runs) {
    IgnoreLoad load;
    load.read = time_runs(runs, [&] {
        load.not_applied = qv::load_ignore_file(folder).not_applied.size();
        return true;
    });
    qv::StopSource stop;
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point ended;
    std::thread reader([&] {
        (void)qv::load_ignore_file(folder, stop.get_token());
        ended = std::chrono::steady_clock::now();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = std::chrono::steady_clock::now();
    const bool was_done = done;
    stop.request_stop();
    reader.join();
    if (!was_done) load.stop_seconds = std::chrono::duration<double>(ended - asked).count();
    return load;
}

int ignore_costs(int runs) {
    std::string templ = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return 1;
    const fs::path scratch = templ;
    const fs::path folder = scratch / "game";
    const char* kinds[] = {"Textures", "Audio", "Maps", "Blueprints"};
    for (std::size_t i = 0; i < 3000; ++i) {
        const fs::path relative = fs::path("Content") / kinds[i % 4] / ("Pack" + std::to_string(i % 37)) /
                                  ("Variant_" + std::to_string(i % 11)) / ("asset_" + std::to_string(i) + "_lod0.uasset");
        if (!write_file(folder / relative, 1024 + i % 3000, i + 1)) return 1;
    }
    // What the last realistic line names.
    const std::string last_named = "Config/Player/user_" + std::to_string(REALISTIC_LINES - 1) + ".ini";
    if (!write_file(folder / last_named, 100, 7)) return 1;

    const std::string ten_groups = "{a,b}{c,d}{e,f}{g,h}{i,j}{k,l}{m,n}{o,p}{q,r}{s,t}";
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> line;
        std::size_t count = std::numeric_limits<std::size_t>::max();
    };
    const Shape shapes[] = {
        {"none", {}, 0},
        {"135,000 exact paths",
         [](std::size_t i) { return "Content/Paks/F" + std::to_string(i % 500) + "/a" + std::to_string(i) + ".pak"; },
         135000},
        {"20,000 realistic general", realistic_line, REALISTIC_LINES},
        {"4 KiB lines of *?*?...",
         [](std::size_t i) {
             std::string line;
             for (int k = 0; k < 2044; ++k) line += "*?";
             return line + short_name(i, 8);
         }},
        {"*N*", [](std::size_t i) { return "*" + std::to_string(i) + "*"; }},
        {"*~N (live, never matches)", [](std::size_t i) { return "*~" + std::to_string(i); }},
        {"4-byte exact paths", [](std::size_t i) { return short_name(i, 4); }},
        {"*.ext, 4-byte extensions", [](std::size_t i) { return "*." + short_name(i, 4); }},
        {"{a,b}x10 braces", [](std::size_t i) {
             std::string line;
             for (int k = 0; k < 10; ++k) line += "{a,b}";
             return line + short_name(i, 3);
         }},
        {"*{a,b}x10*N", [&](std::size_t i) { return "*" + ten_groups + "*" + std::to_string(i); }},
        {"*N, 940 x, {a,b}x10",
         [&](std::size_t i) { return "*" + std::to_string(i) + std::string(940, 'x') + ten_groups; }},
    };

    std::printf("create and verify, each alone in a process, on 3,000 files; median of %d runs\n\n", runs);
    std::printf("%-26s %7s %7s %7s %7s %8s %8s %8s %8s %9s\n", "ignore file", "lines", "unused", "read s",
                "stop ms", "create s", "(+s)", "verify s", "(+s)", "peak MiB");
    double base_create = NAN, base_verify = NAN, base_peak = NAN;
    for (const Shape& shape : shapes) {
        const std::string content = shape.line ? ignore_file_of(shape.line, shape.count) : std::string();
        const fs::path ignore = folder / qv::IGNORE_FILE_NAME;
        std::error_code ec;
        fs::remove(ignore, ec);
        if (!content.empty()) {
            std::ofstream out(ignore, std::ios::binary);
            out << content;
            if (!out) return 1;
        }
        const IgnoreLoad load = load_costs(folder, runs);
        double peak = 0;
        std::string error;
        const auto timed = [&](const char* mode) {
            return time_runs(runs, [&] {
                if (std::string_view(mode) == "create") fs::remove(folder / ".qvantis", ec);
                const auto mib = peak_rss_alone(mode, folder);
                if (!mib) error = mib.error();
                peak = mib ? std::max(peak, *mib) : peak;
                return mib.has_value();
            });
        };
        const Timing create = timed("create");
        const Timing verify = create.ok() ? timed("verify") : Timing{};
        const auto lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
        if (!create.ok() || !verify.ok()) {
            std::printf("%-26s %7zu failed: %s\n", shape.name, lines, error.c_str());
            continue;
        }
        if (!shape.line) {
            base_create = create.median();
            base_verify = verify.median();
            base_peak = peak;
        }
        char stop_ms[16] = "-";
        if (load.stop_seconds) std::snprintf(stop_ms, sizeof stop_ms, "%.1f", *load.stop_seconds * 1000);
        std::printf("%-26s %7zu %7zu %7.3f %7s %8.3f %+8.3f %8.3f %+8.3f %9.1f (%+.1f)\n", shape.name, lines,
                    load.not_applied, load.read.median(), stop_ms, create.median(), create.median() - base_create,
                    verify.median(), verify.median() - base_verify, peak, peak - base_peak);
        if (shape.line && shape.count == REALISTIC_LINES) {
            const auto bytes = qv::read_file_bytes(folder / ".qvantis", qv::ReadRule::RegularFileOnly, qv::BASELINE_MAX_BYTES);
            bool kept_out = false;
            if (bytes)
                if (const auto baseline = qv::manifest_from_bytes(*bytes))
                    kept_out = std::none_of(baseline->files.begin(), baseline->files.end(),
                                            [&](const auto& f) { return f.path == last_named; });
            if (!kept_out) std::printf("  THE LAST LINE DID NOT APPLY: %s is in the baseline\n", last_named.c_str());
        }
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1] == RUN_ALONE) return argc == 4 ? run_alone(argv[2], argv[3]) : usage();
    if (argc > 1 && argv[1] == std::string_view("--ignore-costs")) {
        int runs = 3;
        if (argc == 4 && argv[2] == std::string_view("--runs")) runs = std::atoi(argv[3]);
        if ((argc != 2 && argc != 4) || runs < 1) return usage();
#ifdef QV_BENCH_WINDOW
        return ignore_costs(runs);
#else
        std::fprintf(stderr, "this build has no worker\n");
        return 1;
#endif
    }

    const Profile* profile = &PROFILES[0];
    std::uint64_t size_mib = 1024;
    int runs = 5;
    std::optional<fs::path> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size-mib" && i + 1 < argc) {
            size_mib = std::strtoull(argv[++i], nullptr, 10);
            if (size_mib == 0) return usage();
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1) return usage();
        } else if (arg == "--profile" && i + 1 < argc) {
            const std::string name = argv[++i];
            const auto it = std::find_if(std::begin(PROFILES), std::end(PROFILES), [&](const Profile& p) { return name == p.name; });
            if (it == std::end(PROFILES)) return usage();
            profile = &*it;
        } else if (arg.starts_with("--") || given) {
            return usage();
        } else {
            given = fs::path(arg);
        }
    }

    fs::path folder;
    std::unique_ptr<fs::path, void (*)(fs::path*)> cleanup(nullptr, [](fs::path* p) {
        std::error_code ec;
        fs::remove_all(*p, ec);
        delete p;
    });
    std::string templ = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return 1;
    const fs::path scratch = templ;
    cleanup.reset(new fs::path(scratch));
    if (given) {
        folder = *given;
        // The worker rows write the folder's baseline; a user's own is never touched.
        for (const char* name : {".qvantis", ".quorvantis.bin"}) {
            if (fs::exists(folder / name)) {
                std::fprintf(stderr, "%s already holds %s; the benchmark writes its own and will not replace it\n",
                             folder.c_str(), name);
                return 1;
            }
        }
    } else {
        folder = scratch / "game";
        build_corpus(folder, *profile, size_mib);
    }

    const auto matcher = qv::load_ignore_file(folder);
    auto scanned = qv::scan_folder(folder, matcher);
    if (!scanned) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.error().text().c_str());
        return 1;
    }
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const auto& f : *scanned) {
        paths.push_back((folder / f.relative_path).string());
        sizes.push_back(f.size);
        total += f.size;
    }
    const std::size_t cores = qv::os::cores_available();
    std::printf("folder %s: %zu files, %.1f MiB; %zu cores; median of %d runs each, warm cache\n\n", folder.c_str(),
                paths.size(), static_cast<double>(total) / MiB, cores, runs);

    // Warm the page cache: read everything once.
    for (const auto& p : paths) (void)qv::hash_file(p);

    // The peers first, so every worker row can be set against them.
    const auto lanes = split_by_bytes(paths, sizes, cores);
    const auto xxhsum = find_on_path("xxhsum");
    Timing xxh_hash, xxh_check;
    if (xxhsum) {
        xxh_hash = time_runs(runs, [&] {
            return in_parallel(cores, [&](std::size_t k) { return run_over_files(*xxhsum, {"-H3"}, lanes[k]); });
        });
        // One checksum list per lane, checked by one process each.
        std::vector<std::string> lists;
        bool listed = true;
        for (std::size_t k = 0; k < cores; ++k) {
            lists.push_back((scratch / ("lane" + std::to_string(k) + ".xxh3")).string());
            listed = listed && run_over_files(*xxhsum, {"-H3"}, lanes[k], lists.back());
        }
        if (listed) {
            xxh_check = time_runs(runs, [&] {
                return in_parallel(cores, [&](std::size_t k) {
                    return lanes[k].empty() || run(*xxhsum, {"-H3", "-c", "--quiet", lists[k]});
                });
            });
        }
        xxh_hash_s = xxh_hash.median();
        xxh_check_s = xxh_check.median();
    }
    const Timing read_one = time_runs(runs, [&] { return plain_read(paths, 1); });
    const Timing read_all = time_runs(runs, [&] { return plain_read(paths, cores); });
    const Timing whole = time_runs(runs, [&] {
        for (const auto& p : paths)
            if (!qv::hash_file(p)) return false;
        return true;
    });

    header();
    const std::string n = std::to_string(cores);
    if (xxhsum) {
        report("xxhsum -H3, " + n + " processes", xxh_hash, total, xxh_hash_s);
        report("xxhsum -H3 -c, " + n + " processes", xxh_check, total, xxh_check_s);
    } else {
        std::printf("%-32s not installed\n", "xxhsum");
    }
    report("read 1 MiB buffer, 1 thread", read_one, total, xxh_hash_s);
    report("read 1 MiB buffer, " + n + " threads", read_all, total, xxh_hash_s);
    report("hash_file every file, 1 thread", whole, total, xxh_hash_s);

#ifdef QV_BENCH_WINDOW
    // As a user's run goes: its own choice of threads for this folder (one on
    // a rotational disk; one per 48 MiB to read, up to a thread per core).
    const WorkerSteps worker = time_worker_runs(folder, runs);
    const std::string mode = worker.fast ? "fast" : "normal";
    const auto worker_row = [&](const std::string& name, const WorkerStep& step, double peer) {
        if (step.error.empty())
            report(name, step.timing, step.bytes, peer);
        else
            std::printf("%-32s failed: %s\n", name.c_str(), step.error.c_str());
    };
    worker_row("worker create (" + mode + ")", worker.create, xxh_hash_s);
    worker_row("worker verify (" + mode + ")", worker.verify, xxh_check_s);
    worker_row("worker update, nothing changed", worker.update, xxh_check_s);
    std::printf("  (the disk allows %zu thread(s) here)\n", qv::hashing_threads(folder));
    // The same runs on a thread per core and on one thread: what the look-ahead gains.
    const WorkerSteps every_core = time_worker_runs(folder, runs, cores);
    worker_row("  create, " + n + " threads", every_core.create, xxh_hash_s);
    worker_row("  verify, " + n + " threads", every_core.verify, xxh_check_s);
    const WorkerSteps single = time_worker_runs(folder, runs, 1);
    worker_row("  create, 1 thread", single.create, xxh_hash_s);
    worker_row("  verify, 1 thread", single.verify, xxh_check_s);

    // Each run again in a process of its own, in the same order (create
    // writes the baseline the other two read): its peak memory alone.
    std::printf("peak RSS of a run by itself:");
    double rss = 0;  // the largest of the three
    bool rss_measured = true;
    const char* separator = " ";
    for (const char* step : {"create", "verify", "update"}) {
        const auto mib = peak_rss_alone(step, folder);
        if (mib)
            std::printf("%s%s %.1f MiB", separator, step, *mib);
        else
            std::printf("%s%s failed (%s)", separator, step, mib.error().c_str());
        rss = mib ? std::max(rss, *mib) : rss;
        rss_measured = rss_measured && mib.has_value();
        separator = ", ";
    }
    const auto started = peak_rss_alone("none", folder);
    if (started)
        std::printf(" (a process that only starts: %.1f MiB)\n", *started);
    else
        std::printf(" (a process that only starts: failed (%s))\n", started.error().c_str());

    // The same verify through a live offscreen window.
    WorkerTimes window;
    if (worker.create.error.empty()) {
        window = time_worker_verify(folder, runs);
        if (window.error.empty()) {
            std::printf("%-32s %8.3f (best; worker alone %.3f)\n", "verify through the window", window.window_seconds,
                        window.worker_seconds);
        } else {
            std::printf("%-32s failed: %s\n", "verify through the window", window.error.c_str());
        }
    }
    if (given) {
        std::error_code ec;
        fs::remove(folder / ".qvantis", ec);
    }
#endif

    struct Tool {
        const char* label;
        const char* program;
        std::vector<std::string> args;
    };
    const Tool tools[] = {
        {"hashdeep (md5)", "hashdeep", {"-c", "md5"}},
        {"b3sum", "b3sum", {}},
        {"rhash --crc32", "rhash", {"--crc32"}},
    };
    for (const Tool& tool : tools) {
        const auto program = find_on_path(tool.program);
        if (!program) continue;
        report(std::string(tool.label) + ", " + n + " processes",
               time_runs(runs, [&] {
                   return in_parallel(cores, [&](std::size_t k) { return run_over_files(*program, tool.args, lanes[k]); });
               }),
               total, xxh_hash_s);
    }

    // The largest file of the folder read whole, as a baseline is read, in a
    // process of its own: its peak memory beside what a bare process costs.
    const std::size_t largest = static_cast<std::size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    double read_rss_mib = NAN;  // above the bare process
    if (!paths.empty()) {
        const auto read = peak_rss_alone("read", paths[largest]);
        const auto bare = peak_rss_alone("none", folder);
        if (read && bare) {
            read_rss_mib = *read - *bare;
            std::printf("\npeak RSS reading a %.1f MiB file whole: %.1f MiB (a process that only starts: %.1f MiB)\n",
                        static_cast<double>(sizes[largest]) / MiB, *read, *bare);
        } else {
            std::printf("\npeak RSS reading a file whole: failed (%s)\n", (read ? bare : read).error().c_str());
        }
    }

    std::printf("\n%-32s %8s %14s\n", "scan", "seconds", "files");
    std::size_t found = 0;
    const Timing scan = time_runs(runs, [&] {
        auto again = qv::scan_folder(folder, matcher);
        found = again ? again->size() : 0;
        return again.has_value();
    });
    std::printf("%-32s %8.3f %14zu\n", "scan_folder", scan.median(), found);
    const auto find = find_on_path("find");
    const Timing find_t = find ? time_runs(runs, [&] { return run(*find, {folder.string(), "-type", "f"}); }) : Timing{};
    std::printf("%-32s %8.3f\n", "find -type f", find_t.median());

    std::printf("\ntargets:\n");
    if (whole.ok() && read_one.ok()) {
        const double ratio = read_one.median() / whole.median();
        std::printf("  whole-file hashing at %.2fx the speed of a plain 1 MiB reader (>= 0.90x): %s\n", ratio,
                    ratio >= 0.9 ? "met" : "MISSED");
    }
    // Below 64 MiB the allocator's own slack would decide the figure.
    if (!std::isnan(read_rss_mib) && sizes[largest] >= 64 * MiB) {
        const double ratio = read_rss_mib * MiB / static_cast<double>(sizes[largest]);
        std::printf("  reading a file whole costs %.2fx its size in memory (<= 1.10x): %s\n", ratio,
                    ratio <= 1.10 ? "met" : "MISSED");
    }
    if (scan.ok() && find_t.ok()) {
        const double ratio = scan.median() / find_t.median();
        std::printf("  scan %.2fx the time of find (<= 2x): %s\n", ratio, ratio <= 2.0 ? "met" : "MISSED");
    }
#ifdef QV_BENCH_WINDOW
    const bool tiny_files = !paths.empty() && total / paths.size() < 4096;
    if (worker.create.error.empty() && xxh_hash.ok()) {
        const double ratio = worker.create.timing.median() / xxh_hash_s;
        std::printf("  create %.2fx the time of %zu-way xxhsum (<= 0.70x): %s\n", ratio, cores,
                    ratio <= 0.7 ? "met" : "MISSED");
    }
    if (window.error.empty() && worker.verify.error.empty()) {
        const double ratio = window.window_seconds / window.worker_seconds;
        std::printf("  verify through the window %.2fx the worker's time (<= 1.10x): %s\n", ratio,
                    ratio <= 1.10 ? "met" : "MISSED");
    }
    if (rss_measured)
        std::printf("  peak RSS of a run by itself %.1f MiB (< 64 MiB): %s\n", rss, rss < 64 ? "met" : "MISSED");
    else
        std::printf("  peak RSS of a run by itself: not measured, a run failed\n");
    if (worker.verify.error.empty() && xxh_check.ok()) {
        const double limit = tiny_files ? 1.0 : 0.6;
        const double ratio = worker.verify.timing.median() / xxh_check_s;
        std::printf("\nsummary: verify %.2fx the time of %zu-way xxhsum -c (<= %.2fx): %s\n", ratio, cores, limit,
                    ratio <= limit ? "met" : "MISSED");
    }
#endif
    return 0;
}
