#include "src/worker.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/compare.h"
#include "core/hasher.h"
#include "core/ordered_work.h"
#include "core/scan.h"
#include "src/baseline.h"
#include "src/operations.h"

namespace qv {

ProgressReporter::ProgressReporter(Variant variant, WeakWindow ui, CancelFlag cancel_flag,
                                   MonotonicClock::time_point started, MonotonicClock::time_point last_report,
                                   ProgressSink& sink, ClockReader clock)
    : variant_(variant),
      ui_(std::move(ui)),
      last_report_(last_report),
      cancel_flag_(std::move(cancel_flag)),
      started_(started),
      sink_(sink),
      clock_(std::move(clock)) {}

bool ProgressReporter::report_progress(std::uint64_t done, std::uint64_t total, std::uint64_t bytes,
                                       std::string_view path) {
    if (cancel_flag_ && cancel_flag_->load()) return false;
    const auto now = clock_();
    std::lock_guard guard(lock_);
    const auto since_last = now > last_report_ ? now - last_report_ : MonotonicClock::duration::zero();
    if (done != total && since_last < min_interval_) return true;

    if (variant_ == Variant::Tick) {
        const auto elapsed = now > started_ ? now - started_ : MonotonicClock::duration::zero();
        const double dt = std::chrono::duration<double>(since_last).count();
        const std::uint64_t delta = bytes >= last_bytes_ ? bytes - last_bytes_ : 0;
        const double rate = dt > 0.001 ? static_cast<double>(delta) / (dt * 1048576.0) : 0.0;
        sink_.post_tick(ProgressTick{std::string(path), ui_, done, total, rate,
                                     static_cast<std::uint64_t>(
                                         std::chrono::duration_cast<std::chrono::seconds>(elapsed).count())});
    } else {
        sink_.post_counts(ProgressCounts{ui_, done, total});
    }
    last_report_ = now;
    last_bytes_ = bytes;
    return true;
}

namespace {

OperationOutcome failed(OperationMode mode, std::string text) {
    switch (mode) {
        case OperationMode::Verify: return Verified{std::unexpected(std::move(text))};
        case OperationMode::Create: return Created{std::unexpected(std::move(text))};
        case OperationMode::Update: break;
    }
    return Updated{std::unexpected(std::move(text))};
}

// Files are read ahead of the run on this many threads.
std::size_t threads_for(const OperationRequest& req) {
    return req.hashing_threads > 0 ? req.hashing_threads : hashing_threads(req.folder);
}

// What reading a file for `hash` costs, counted against the look-ahead.
std::uint64_t check_cost(const FileHash& hash, std::uint64_t size) {
    return hash.kind == FileHash::Kind::Sampled ? SAMPLED_HASH_BYTES : size;
}
std::uint64_t entry_cost(std::uint64_t size) { return std::min(size, SAMPLED_HASH_BYTES); }

std::uint64_t whole_ms(MonotonicClock::duration d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

OperationOutcome verify_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    auto baseline = load_baseline(req.folder);
    if (!baseline) return Verified{std::unexpected("Failed to load baseline: " + baseline.error().text())};

    ProgressReporter reporter(ProgressReporter::Variant::Tick, req.reporter_ui, req.cancel_flag, t0, t1, sink, clock);
    const auto start = clock();
    const IgnoreMatcher matcher = load_ignore_file(req.folder);
    auto scanned = scan_folder(req.folder, matcher);
    if (!scanned) return failed(OperationMode::Verify, scanned.error().text());

    // Records are matched by record path but files are opened by the native
    // path the scan found, so names that are not UTF-8 still open.
    struct DiskEntry {
        std::uint64_t size = 0;
        const std::filesystem::path* native = nullptr;
        bool seen = false;
    };
    // Reserved up front: the map's keys view these strings, which never move.
    std::vector<std::string> record_paths;
    record_paths.reserve(scanned->size());
    std::unordered_map<std::string_view, DiskEntry> disk;
    disk.reserve(scanned->size());
    for (const ScannedFile& file : *scanned) {
        record_paths.push_back(to_manifest_path(file.relative_path));
        disk.insert_or_assign(record_paths.back(), DiskEntry{file.size, &file.relative_path, false});
    }

    // The records whose content is compared: not ignored, on disk with the
    // recorded size, not size-only. Their files are read ahead, in this order.
    struct Planned {
        bool ignored = false;
        DiskEntry* entry = nullptr;  // null: missing
        bool compare = false;
    };
    std::vector<Planned> plan(baseline->files.size());
    std::vector<std::size_t> compared;  // record indices
    for (std::size_t r = 0; r < baseline->files.size(); ++r) {
        const FileRecord& record = baseline->files[r];
        plan[r].ignored = is_ignored(matcher, record.path);
        if (plan[r].ignored) continue;
        auto it = disk.find(record.path);
        if (it == disk.end()) continue;
        plan[r].entry = &it->second;
        plan[r].compare = it->second.size == record.size && record.hash.kind != FileHash::Kind::SizeOnly;
        if (plan[r].compare) compared.push_back(r);
    }
    OrderedWork<IoResult<bool>> matched(
        compared.size(), threads_for(req),
        [&](std::size_t k, std::stop_token) {
            const FileRecord& record = baseline->files[compared[k]];
            return verify_file_hash(req.folder / *plan[compared[k]].entry->native, record.hash, record.size);
        },
        [&](std::size_t k) {
            const FileRecord& record = baseline->files[compared[k]];
            return check_cost(record.hash, record.size);
        });

    VerifyReport report;
    const std::uint64_t total = baseline->files.size();
    std::uint64_t j = 0;
    for (const FileRecord& record : baseline->files) {
        const Planned& planned = plan[j++];
        if (planned.ignored) continue;
        if (!reporter.report_progress(j, total, report.bytes_read, record.path)) return Cancelled{};
        ++report.files_checked;

        if (!planned.entry) {
            report.findings.push_back({FindingKind::Missing, 0, 0, record.path, hint_for(FindingKind::Missing, record.path)});
            continue;
        }
        planned.entry->seen = true;
        if (planned.entry->size != record.size) {
            report.findings.push_back({FindingKind::SizeMismatch, planned.entry->size, record.size, record.path,
                                       hint_for(FindingKind::SizeMismatch, record.path)});
            continue;
        }
        if (!planned.compare) continue;

        auto matches = matched.take();
        if (!matches) return Cancelled{};
        if (!*matches) return failed(OperationMode::Verify, matches->error().text());
        report.bytes_read += record.hash.kind == FileHash::Kind::Full ? record.size : SAMPLED_HASH_BYTES;
        if (!**matches)
            report.findings.push_back(
                {FindingKind::HashMismatch, 0, 0, record.path, hint_for(FindingKind::HashMismatch, record.path)});
    }

    // Untracked files in scan order; a record path that two native names share is listed once.
    for (const std::string& path : record_paths) {
        DiskEntry& entry = disk[path];
        if (entry.seen) continue;
        entry.seen = true;
        report.findings.push_back({FindingKind::Untracked, 0, 0, path, hint_for(FindingKind::Untracked, path)});
    }

    report.verdict = decide_verdict(report.findings);
    report.elapsed_ms = whole_ms(clock() - start);
    return Verified{std::move(report)};
}

OperationOutcome create_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    ProgressReporter reporter(ProgressReporter::Variant::Counts, req.reporter_ui, req.cancel_flag, t0, t1, sink,
                              clock);
    const IgnoreMatcher matcher = load_ignore_file(req.folder);
    auto scanned = scan_folder(req.folder, matcher);
    if (!scanned) return failed(OperationMode::Create, scanned.error().text());

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    OrderedWork<IoResult<FileHash>> hashes(
        scanned->size(), threads_for(req),
        [&](std::size_t k, std::stop_token) {
            const ScannedFile& file = (*scanned)[k];
            return hash_file_entry(req.folder, file.relative_path, file.size, fast);
        },
        [&](std::size_t k) { return entry_cost((*scanned)[k].size); });

    Manifest manifest;
    manifest.files.reserve(scanned->size());
    std::uint64_t total = 0;
    std::uint64_t i = 0;
    for (const ScannedFile& file : *scanned) {
        ++i;
        total += file.size;
        std::string path = to_manifest_path(file.relative_path);
        if (!reporter.report_progress(i, n, total, path)) return Cancelled{};
        auto hash = hashes.take();
        if (!hash) return Cancelled{};
        if (!*hash) return failed(OperationMode::Create, hash->error().text());
        manifest.files.push_back(FileRecord{std::move(path), file.size, **hash});
    }

    manifest.game_name = req.game_name;
    manifest.created_at = unix_now();
    manifest.total_size = total;
    manifest.file_count = n;
    manifest.full_hash_limit = FULL_HASH_LIMIT;
    if (auto saved = save_baseline(req.folder, manifest); !saved)
        return Created{std::unexpected("Failed to save baseline: " + saved.error().text())};
    return Created{std::move(manifest)};
}

OperationOutcome update_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    auto old = load_baseline(req.folder);
    if (!old) return Updated{std::unexpected("Failed to load baseline: " + old.error().text())};

    ProgressReporter reporter(ProgressReporter::Variant::Counts, req.reporter_ui, req.cancel_flag, t0, t1, sink,
                              clock);
    const auto start = clock();
    const IgnoreMatcher matcher = load_ignore_file(req.folder);
    auto scanned = scan_folder(req.folder, matcher);
    if (!scanned) return failed(OperationMode::Update, scanned.error().text());

    std::unordered_map<std::string_view, const FileRecord*> old_records;
    old_records.reserve(old->files.size());
    for (const FileRecord& record : old->files) old_records.insert_or_assign(record.path, &record);

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    // A file with an old record of its size keeps that record's hash if a size
    // check right before its turn agrees; every other file is hashed, ahead of
    // its turn.
    std::vector<std::string> paths;
    paths.reserve(scanned->size());
    std::vector<const FileRecord*> same_size(scanned->size(), nullptr);
    std::vector<std::size_t> hashed;  // scan indices
    for (std::size_t k = 0; k < scanned->size(); ++k) {
        paths.push_back(to_manifest_path((*scanned)[k].relative_path));
        auto it = old_records.find(paths.back());
        if (it != old_records.end() && it->second->size == (*scanned)[k].size)
            same_size[k] = it->second;
        else
            hashed.push_back(k);
    }
    OrderedWork<IoResult<FileHash>> hashes(
        hashed.size(), threads_for(req),
        [&](std::size_t h, std::stop_token) {
            const ScannedFile& file = (*scanned)[hashed[h]];
            return hash_file_entry(req.folder, file.relative_path, file.size, fast);
        },
        [&](std::size_t h) { return entry_cost((*scanned)[hashed[h]].size); });

    std::vector<FileRecord> records;
    records.reserve(scanned->size());
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < scanned->size(); ++k) {
        const ScannedFile& file = (*scanned)[k];
        if (!reporter.report_progress(k + 1, n, total, paths[k])) return Cancelled{};

        FileRecord next{std::move(paths[k]), file.size, {}};
        if (const FileRecord* old_record = same_size[k]) {
            // Same size as recorded: look again right now and reuse the stored
            // hash only if the file is still there with that size.
            auto check = stat_against_size(req.folder, file.relative_path, file.size);
            if (!check) return failed(OperationMode::Update, check.error().text());
            switch (check->kind) {
                case SizeCheck::Kind::Same: next.hash = old_record->hash; break;
                case SizeCheck::Kind::Resized: {
                    auto hash = hash_file_entry(req.folder, file.relative_path, check->found_size, fast);
                    if (!hash) return failed(OperationMode::Update, hash.error().text());
                    next.size = check->found_size;
                    next.hash = *hash;
                    break;
                }
                case SizeCheck::Kind::Gone: return failed(OperationMode::Update, disappeared_error(next.path).text());
            }
        } else {
            auto hash = hashes.take();
            if (!hash) return Cancelled{};
            if (!*hash) return failed(OperationMode::Update, hash->error().text());
            next.hash = **hash;
        }
        total += next.size;
        records.push_back(std::move(next));
    }
    const auto elapsed = clock() - start;

    Manifest manifest;
    manifest.game_name = old->game_name;
    manifest.created_at = unix_now();
    manifest.total_size = total;
    manifest.file_count = n;
    manifest.full_hash_limit = old->full_hash_limit;
    manifest.files = std::move(records);
    if (auto saved = save_baseline(req.folder, manifest); !saved)
        return Updated{std::unexpected("Failed to save updated baseline: " + saved.error().text())};
    return Updated{VerifyReport{{}, n, total, whole_ms(elapsed), Verdict::Pass}};
}

class UiProgressSink final : public ProgressSink {
public:
    void post_tick(ProgressTick tick) override {
        post_to_ui([tick = std::move(tick)] { apply_progress(tick); });
    }
    void post_counts(ProgressCounts counts) override {
        post_to_ui([counts = std::move(counts)] { apply_progress_counts(counts); });
    }
};

ThreadStarter& thread_starter() {
    static ThreadStarter starter = [](std::function<void()> body) -> IoResult<void> {
        try {
            std::thread(std::move(body)).detach();
        } catch (const std::system_error& e) {
            return std::unexpected(os_error(e.code().value()));
        }
        return {};
    };
    return starter;
}

}  // namespace

OperationOutcome perform_folder_operation(const OperationRequest& request, ProgressSink& sink,
                                          const ClockReader& clock) {
    const auto t0 = clock();
    const auto t1 = clock();
    switch (request.mode) {
        case OperationMode::Verify: return verify_run(request, sink, clock, t0, t1);
        case OperationMode::Create: return create_run(request, sink, clock, t0, t1);
        case OperationMode::Update: break;
    }
    return update_run(request, sink, clock, t0, t1);
}

void run_folder_operation(OperationRequest request) {
    OperationOutcome outcome = [&] {
        UiProgressSink sink;
        return perform_folder_operation(request, sink);
    }();
    post_worker_result(std::move(outcome), request.mode, std::move(request.outcome_ui),
                       std::move(request.outcome_state), std::move(request.outcome_folder));
}

IoResult<void> start_detached(std::function<void()> body) { return thread_starter()(std::move(body)); }

ThreadStarter replace_thread_starter(ThreadStarter starter) {
    return std::exchange(thread_starter(), std::move(starter));
}

}  // namespace qv
