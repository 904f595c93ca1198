#include "src/worker.h"

#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/compare.h"
#include "core/hasher.h"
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

// A read stopped by Cancel ends the run as cancelled; any other error with its text.
OperationOutcome ended(OperationMode mode, const IoError& error) {
    if (error.cancelled()) return Cancelled{};
    return failed(mode, error.text());
}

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

    VerifyReport report;
    const std::uint64_t total = baseline->files.size();
    std::uint64_t j = 0;
    for (const FileRecord& record : baseline->files) {
        ++j;
        if (is_ignored(matcher, record.path)) continue;
        if (!reporter.report_progress(j, total, report.bytes_read, record.path)) return Cancelled{};
        ++report.files_checked;

        auto it = disk.find(record.path);
        if (it == disk.end()) {
            report.findings.push_back({FindingKind::Missing, 0, 0, record.path, hint_for(FindingKind::Missing, record.path)});
            continue;
        }
        it->second.seen = true;
        if (it->second.size != record.size) {
            report.findings.push_back({FindingKind::SizeMismatch, it->second.size, record.size, record.path,
                                       hint_for(FindingKind::SizeMismatch, record.path)});
            continue;
        }
        if (record.hash.kind == FileHash::Kind::SizeOnly) continue;

        auto matches = verify_file_entry(req.folder, *it->second.native, record.hash, record.size);
        if (!matches) return ended(OperationMode::Verify, matches.error());
        report.bytes_read += record.hash.kind == FileHash::Kind::Full ? record.size : SAMPLED_HASH_BYTES;
        if (!*matches)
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
    if (auto clash = find_record_path_clash(*scanned))
        return failed(OperationMode::Create, record_path_clash_error(*clash).text());

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    Manifest manifest;
    manifest.files.reserve(scanned->size());
    std::uint64_t total = 0;
    std::uint64_t i = 0;
    for (const ScannedFile& file : *scanned) {
        ++i;
        total += file.size;
        std::string path = to_manifest_path(file.relative_path);
        if (!reporter.report_progress(i, n, total, path)) return Cancelled{};
        auto hash = hash_file_entry(req.folder, file.relative_path, file.size, fast);
        if (!hash) return ended(OperationMode::Create, hash.error());
        manifest.files.push_back(FileRecord{std::move(path), file.size, *hash});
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
    if (auto clash = find_record_path_clash(*scanned))
        return failed(OperationMode::Update, record_path_clash_error(*clash).text());

    std::unordered_map<std::string_view, const FileRecord*> old_records;
    old_records.reserve(old->files.size());
    for (const FileRecord& record : old->files) old_records.insert_or_assign(record.path, &record);

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    std::vector<FileRecord> records;
    records.reserve(scanned->size());
    std::uint64_t total = 0;
    std::uint64_t i = 0;
    for (const ScannedFile& file : *scanned) {
        ++i;
        std::string path = to_manifest_path(file.relative_path);
        if (!reporter.report_progress(i, n, total, path)) return Cancelled{};

        auto it = old_records.find(path);
        FileRecord next{std::move(path), file.size, {}};
        if (it != old_records.end() && it->second->size == file.size) {
            // Same size as recorded: look again right now and reuse the stored
            // hash only if the file is still there with that size.
            auto check = stat_against_size(req.folder, file.relative_path, file.size);
            if (!check) return failed(OperationMode::Update, check.error().text());
            switch (check->kind) {
                case SizeCheck::Kind::Same: next.hash = it->second->hash; break;
                case SizeCheck::Kind::Resized: {
                    auto hash = hash_file_entry(req.folder, file.relative_path, check->found_size, fast);
                    if (!hash) return ended(OperationMode::Update, hash.error());
                    next.size = check->found_size;
                    next.hash = *hash;
                    break;
                }
                case SizeCheck::Kind::Gone: return failed(OperationMode::Update, disappeared_error(next.path).text());
            }
        } else {
            auto hash = hash_file_entry(req.folder, file.relative_path, file.size, fast);
            if (!hash) return ended(OperationMode::Update, hash.error());
            next.hash = *hash;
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
