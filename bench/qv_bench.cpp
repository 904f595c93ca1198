// Throughput of the create and verify runs against reading the same files with
// `cat`, and of the folder scan against `find`, on a warm page cache.
//
//   qv_bench [--size-mib N] [FOLDER]
//
// Without FOLDER it builds a synthetic game folder of about N MiB (default 1024)
// in a temporary directory and removes it afterwards.
#ifdef QV_BENCH_WINDOW
#include "window_verify.h"
#endif
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/hasher.h"
#include "core/manifest.h"
#include "core/scan.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = 1048576;
constexpr int RUNS = 3;  // each step runs this often; the best time counts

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

// A few large archives, a hundred or more 1-16 MiB assets and a few thousand small
// files in nested folders, scaled to `total_mib`.
std::uint64_t build_corpus(const fs::path& root, std::uint64_t total_mib) {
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

    const double big_mib[] = {60, 120, 300};
    for (int i = 0; i < 3; ++i) add(fs::path("Content/Paks") / ("pakchunk" + std::to_string(i) + ".pak"), scaled(big_mib[i]));

    const char* kinds[] = {"Movies", "Audio", "Textures", "Maps"};
    const std::uint64_t medium_budget = scaled(480);
    for (std::uint64_t used = 0, i = 0; used < medium_budget; ++i) {
        // 1 to 16 MiB, most of them near the low end
        const auto size = static_cast<std::uint64_t>((1.0 + 15.0 * std::pow(rng.unit(), 6)) * MiB);
        add(fs::path("Content") / kinds[i % 4] / ("asset" + std::to_string(i) + ".bin"), size);
        used += size;
    }

    const auto small_count = std::max<std::uint64_t>(10, static_cast<std::uint64_t>(3000 * scale));
    for (std::uint64_t i = 0; i < small_count; ++i) {
        fs::path dir = "Data";
        const auto depth = 1 + rng.next() % 4;
        for (std::uint64_t d = 0; d < depth; ++d) {
            char name[] = {'d', static_cast<char>('0' + rng.next() % 6), '\0'};
            dir /= name;
        }
        const char* ext[] = {".json", ".lua", ".txt", ".xml", ".dat", ".ini"};
        const auto size = static_cast<std::uint64_t>(512.0 * std::pow(128.0, rng.unit()));  // 512 B to 64 KiB
        add(dir / ("file" + std::to_string(i) + ext[i % 6]), size);
    }
    const std::vector<fs::path> binaries = {"Binaries/Win64/Game.exe", "Binaries/Win64/engine.dll", "game.ini"};
    for (const auto& b : binaries) add(b, 4 * MiB);
    std::printf("built %llu files, %.1f MiB\n", static_cast<unsigned long long>(files),
                static_cast<double>(bytes) / MiB);
    return bytes;
}

// ---------------------------------------------------------------------------
// Child processes, always with an argument vector

std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto dir = rest.substr(0, colon);
        const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// Runs `program args...` with output discarded; true when it exits with status 0.
bool run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string arg0 = program;
    argv.push_back(arg0.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
                    const std::vector<std::string>& files) {
    constexpr std::size_t ARG_BYTES = 96 * 1024;
    std::vector<std::string> args = fixed;
    std::size_t bytes = 0;
    bool ok = true;
    for (const auto& f : files) {
        args.push_back(f);
        bytes += f.size() + 1;
        if (bytes >= ARG_BYTES) {
            ok = run(program, args) && ok;
            args = fixed;
            bytes = 0;
        }
    }
    if (args.size() > fixed.size()) ok = run(program, args) && ok;
    return ok;
}

// ---------------------------------------------------------------------------
// Measuring

double best_seconds(const std::function<bool()>& step) {
    double best = INFINITY;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!step()) return NAN;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

double cat_rate = 0;  // MB/s of the cat step

void report(const char* name, double seconds, std::uint64_t bytes) {
    if (std::isnan(seconds)) {
        std::printf("%-28s failed\n", name);
        return;
    }
    const double rate = static_cast<double>(bytes) / seconds / 1e6;
    std::printf("%-28s %9.3f %14llu %10.1f %8.2f\n", name, seconds, static_cast<unsigned long long>(bytes), rate,
                cat_rate > 0 ? rate / cat_rate : 1.0);
}

std::uint64_t bytes_read_for(const qv::FileHash& hash, std::uint64_t size) {
    switch (hash.kind) {
        case qv::FileHash::Kind::Full:
            return size;
        case qv::FileHash::Kind::Sampled:
            return qv::SAMPLED_HASH_BYTES;
        case qv::FileHash::Kind::SizeOnly:
            return 0;
    }
    return 0;
}

struct CreateResult {
    qv::Manifest manifest;
    std::uint64_t bytes = 0;
};

std::optional<CreateResult> create_baseline(const fs::path& folder, const std::vector<qv::ScannedFile>& files,
                                            bool fast) {
    CreateResult out;
    out.manifest.game_name = folder.filename().string();
    out.manifest.created_at = qv::unix_now();
    out.manifest.full_hash_limit = qv::FULL_HASH_LIMIT;
    out.manifest.files.reserve(files.size());
    for (const auto& f : files) {
        auto hash = qv::hash_file_entry(folder, f.relative_path, f.size, fast);
        if (!hash) {
            std::fprintf(stderr, "%s: %s\n", f.relative_path.c_str(), hash.error().text().c_str());
            return std::nullopt;
        }
        out.bytes += bytes_read_for(*hash, f.size);
        out.manifest.total_size += f.size;
        out.manifest.files.push_back({qv::to_manifest_path(f.relative_path.native()), f.size, *hash});
    }
    out.manifest.file_count = out.manifest.files.size();
    if (!qv::manifest_to_bytes(out.manifest)) return std::nullopt;
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: qv_bench [--size-mib N] [FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t size_mib = 1024;
    std::optional<fs::path> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size-mib" && i + 1 < argc) {
            size_mib = std::strtoull(argv[++i], nullptr, 10);
            if (size_mib == 0) return usage();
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
    if (given) {
        folder = *given;
    } else {
        std::string templ = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!::mkdtemp(templ.data())) return 1;
        folder = templ;
        cleanup.reset(new fs::path(folder));
        build_corpus(folder, size_mib);
    }

    const auto matcher = qv::load_ignore_file(folder);
    auto scanned = qv::scan_folder(folder, matcher);
    if (!scanned) {
        std::fprintf(stderr, "scan failed: %s\n", scanned.error().text().c_str());
        return 1;
    }
    std::vector<std::string> paths;
    std::uint64_t total = 0;
    for (const auto& f : *scanned) {
        paths.push_back((folder / f.relative_path).string());
        total += f.size;
    }
    std::printf("folder %s: %zu files, %.1f MiB; best of %d runs each, warm cache\n\n", folder.c_str(), paths.size(),
                static_cast<double>(total) / MiB, RUNS);

    // Warm the page cache: read everything once.
    for (const auto& p : paths) (void)qv::hash_file(p);

    std::printf("%-28s %9s %14s %10s %8s\n", "step", "seconds", "bytes", "MB/s", "x cat");
    const auto cat = find_on_path("cat");
    const double cat_s = cat ? best_seconds([&] { return run_over_files(*cat, {}, paths); }) : NAN;
    report("cat > /dev/null", cat_s, total);
    if (!std::isnan(cat_s)) cat_rate = static_cast<double>(total) / cat_s / 1e6;

    const double whole_s = best_seconds([&] {
        for (const auto& p : paths)
            if (!qv::hash_file(p)) return false;
        return true;
    });
    report("hash_file, every file whole", whole_s, total);

    std::optional<CreateResult> normal, fast;
    const double normal_s = best_seconds([&] { return (normal = create_baseline(folder, *scanned, false)).has_value(); });
    report("create baseline (normal)", normal_s, normal ? normal->bytes : 0);
    const double fast_s = best_seconds([&] { return (fast = create_baseline(folder, *scanned, true)).has_value(); });
    report("create baseline (fast)", fast_s, fast ? fast->bytes : 0);

    std::uint64_t verified_bytes = 0;
    const double verify_s = best_seconds([&] {
        if (!normal) return false;
        verified_bytes = 0;
        for (std::size_t i = 0; i < normal->manifest.files.size(); ++i) {
            const auto& record = normal->manifest.files[i];
            auto ok = qv::verify_file_hash(folder / (*scanned)[i].relative_path, record.hash, record.size);
            if (!ok || !*ok) return false;
            verified_bytes += bytes_read_for(record.hash, record.size);
        }
        return true;
    });
    report("verify baseline (normal)", verify_s, verified_bytes);

#ifdef QV_BENCH_WINDOW
    // The same verify as a user runs it: baseline load, scan, checks, progress
    // and outcome. Only on the synthetic corpus: a folder given to measure is
    // never written to.
    double core_full_s = NAN;
    WorkerTimes worker;
    if (!given && normal) {
        core_full_s = best_seconds([&] {
            const auto rules = qv::load_ignore_file(folder);
            auto files = qv::scan_folder(folder, rules);
            if (!files) return false;
            for (std::size_t i = 0; i < normal->manifest.files.size(); ++i) {
                const auto& record = normal->manifest.files[i];
                auto ok = qv::verify_file_hash(folder / (*files)[i].relative_path, record.hash, record.size);
                if (!ok || !*ok) return false;
            }
            return true;
        });
        report("verify incl. scan (core)", core_full_s, verified_bytes);
        auto bytes = qv::manifest_to_bytes(normal->manifest);
        std::FILE* f = bytes ? std::fopen((folder / ".qvantis").c_str(), "wb") : nullptr;
        if (f) {
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
            worker = time_worker_verify(folder, 2 * RUNS);  // short runs: more tries against scheduling noise
        } else {
            worker.error = "could not write the baseline";
        }
        if (worker.error.empty()) {
            report("verify (worker, no window)", worker.worker_seconds, verified_bytes);
            report("verify (window, offscreen)", worker.window_seconds, verified_bytes);
        } else {
            std::printf("%-28s failed: %s\n", "verify (worker/window)", worker.error.c_str());
        }
    }
#endif

    struct Tool {
        const char* label;
        const char* program;
        std::vector<std::string> args;
    };
    const Tool tools[] = {
        {"xxhsum -H3", "xxhsum", {"-H3"}},
        {"hashdeep (md5)", "hashdeep", {"-c", "md5"}},
        {"b3sum", "b3sum", {}},
        {"rhash --crc32", "rhash", {"--crc32"}},
    };
    for (const Tool& tool : tools) {
        const auto program = find_on_path(tool.program);
        if (!program) {
            std::printf("%-28s not installed\n", tool.label);
            continue;
        }
        report(tool.label, best_seconds([&] { return run_over_files(*program, tool.args, paths); }), total);
    }

    std::printf("\n%-28s %9s %14s\n", "scan", "seconds", "files");
    std::size_t found = 0;
    const double scan_s = best_seconds([&] {
        auto again = qv::scan_folder(folder, matcher);
        found = again ? again->size() : 0;
        return again.has_value();
    });
    std::printf("%-28s %9.3f %14zu\n", "scan_folder", scan_s, found);
    const auto find = find_on_path("find");
    const double find_s = find ? best_seconds([&] { return run(*find, {folder.string(), "-type", "f"}); }) : NAN;
    std::printf("%-28s %9.3f\n", "find -type f", find_s);

    std::printf("\ntargets:\n");
    if (!std::isnan(whole_s) && cat_rate > 0) {
        const double ratio = static_cast<double>(total) / whole_s / 1e6 / cat_rate;
        std::printf("  whole-file hashing %.2fx cat (>= 0.90x): %s\n", ratio, ratio >= 0.9 ? "met" : "MISSED");
    }
    if (!std::isnan(scan_s) && !std::isnan(find_s)) {
        const double ratio = scan_s / find_s;
        std::printf("  scan %.2fx the time of find (<= 2x): %s\n", ratio, ratio <= 2.0 ? "met" : "MISSED");
    }
#ifdef QV_BENCH_WINDOW
    if (!std::isnan(core_full_s) && worker.error.empty()) {
        const double ratio = worker.window_seconds / core_full_s;
        std::printf("  verify through the window %.2fx the core's time (<= 1.10x): %s\n", ratio,
                    ratio <= 1.10 ? "met" : "MISSED");
    }
#endif
    return 0;
}
