#include "src/worker.h"

#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

#include "core/compare.h"
#include "core/hasher.h"
#include "core/scan.h"
#include "src/baseline.h"
#include "src/operations.h"

namespace qv {

ProgressReporter::ProgressReporter(Variant variant, WeakWindow ui, std::stop_token stop,
                                   MonotonicClock::time_point started, MonotonicClock::time_point last_report,
                                   ProgressSink& sink, ClockReader clock)
    : variant_(variant),
      ui_(std::move(ui)),
      last_report_(last_report),
      stop_(std::move(stop)),
      started_(started),
      sink_(sink),
      clock_(std::move(clock)) {}

bool ProgressReporter::report_progress(std::uint64_t done, std::uint64_t total, std::uint64_t bytes,
                                       std::string_view path) {
    if (stop_.stop_requested()) return false;
    const auto now = clock_();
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

// A game file the run could not read or check: the error names it.
RunError read_failure(const std::filesystem::path& file, const IoError& error) {
    return RunError::reading(
        custom_error(error.code, "IO error for operation on " + file.string() + ": " + error.text()));
}

RunError load_failure(const ManifestError& error) {
    return RunError::reading(custom_error(error.io.code, "Failed to load baseline: " + error.text()));
}

RunError save_failure(std::string_view context, const ManifestError& error) {
    return RunError::written(custom_error(error.io.code, std::string(context) + error.text()));
}

// A game file the run could not read or check ends it with an error that names
// the file; a read that Cancel stopped ends it as cancelled.
OperationOutcome unreadable(OperationMode mode, const std::filesystem::path& folder,
                            const std::filesystem::path& native_relative, const IoError& error) {
    if (error.cancelled()) return Cancelled{};
    return failed(mode, read_failure(in_folder(folder, native_relative.native()), error));
}

// Cancel stops the read of any file but the last: once the last file has
// passed its progress report, the run ends as it would have without it.
std::stop_token read_stop(const std::stop_token& stop, std::uint64_t done, std::uint64_t total) {
    return done < total ? stop : std::stop_token{};
}

// Two files that one record path would stand for: nothing is read or written.
std::optional<OperationOutcome> refuse_clash(OperationMode mode, const std::vector<ScannedFile>& scanned) {
    const auto clash = find_record_path_clash(scanned);
    if (!clash) return std::nullopt;
    return failed(mode, RunError::reading(record_path_clash_error(*clash)));
}

std::uint64_t whole_ms(MonotonicClock::duration d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

OperationOutcome verify_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    auto baseline = load_baseline(req.folder);
    if (!baseline) return failed(OperationMode::Verify, load_failure(baseline.error()));

    ProgressReporter reporter(ProgressReporter::Variant::Tick, req.reporter_ui, req.stop, t0, t1, sink, clock);
    const auto start = clock();
    const IgnoreMatcher matcher = load_ignore_file(req.folder);
    auto scanned = scan_folder(req.folder, matcher);
    if (!scanned) return failed(OperationMode::Verify, RunError::reading(scanned.error()));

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
        record_paths.push_back(to_manifest_path(file.relative_path.native()));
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

        auto matches =
            verify_file_entry(req.folder, *it->second.native, record.hash, record.size, read_stop(req.stop, j, total));
        if (!matches) return unreadable(OperationMode::Verify, req.folder, *it->second.native, matches.error());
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
    ProgressReporter reporter(ProgressReporter::Variant::Counts, req.reporter_ui, req.stop, t0, t1, sink,
                              clock);
    const IgnoreMatcher matcher = load_ignore_file(req.folder);
    auto scanned = scan_folder(req.folder, matcher);
    if (!scanned) return failed(OperationMode::Create, RunError::reading(scanned.error()));
    if (auto refused = refuse_clash(OperationMode::Create, *scanned)) return std::move(*refused);

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    Manifest manifest;
    manifest.files.reserve(scanned->size());
    std::uint64_t total = 0;
    std::uint64_t i = 0;
    for (const ScannedFile& file : *scanned) {
        ++i;
        total += file.size;
        std::string path = to_manifest_path(file.relative_path.native());
        if (!reporter.report_progress(i, n, total, path)) return Cancelled{};
        auto hash = hash_file_entry(req.folder, file.relative_path, file.size, fast, read_stop(req.stop, i, n));
        if (!hash) return unreadable(OperationMode::Create, req.folder, file.relative_path, hash.error());
        manifest.files.push_back(FileRecord{std::move(path), file.size, *hash});
    }

    manifest.game_name = req.game_name;
    manifest.created_at = unix_now();
    manifest.total_size = total;
    manifest.file_count = n;
    manifest.full_hash_limit = FULL_HASH_LIMIT;
    if (auto saved = save_baseline(req.folder, manifest); !saved)
        return failed(OperationMode::Create, save_failure("Failed to save baseline: ", saved.error()));
    return Created{std::move(manifest)};
}

OperationOutcome update_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    auto old = load_baseline(req.folder);
    if (!old) return failed(OperationMode::Update, load_failure(old.error()));

    ProgressReporter reporter(ProgressReporter::Variant::Counts, req.reporter_ui, req.stop, t0, t1, sink,
                              clock);
    const auto start = clock();
    const IgnoreMatcher matcher = load_ignore_file(req.folder);
    auto scanned = scan_folder(req.folder, matcher);
    if (!scanned) return failed(OperationMode::Update, RunError::reading(scanned.error()));
    if (auto refused = refuse_clash(OperationMode::Update, *scanned)) return std::move(*refused);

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
        std::string path = to_manifest_path(file.relative_path.native());
        if (!reporter.report_progress(i, n, total, path)) return Cancelled{};
        const auto failed_on_file = [&](const IoError& error) {
            return unreadable(OperationMode::Update, req.folder, file.relative_path, error);
        };
        const std::stop_token stop = read_stop(req.stop, i, n);

        auto it = old_records.find(path);
        FileRecord next{std::move(path), file.size, {}};
        if (it != old_records.end() && it->second->size == file.size) {
            // Same size as recorded: look again right now and reuse the stored
            // hash only if the file is still there with that size.
            auto check = stat_against_size(req.folder, file.relative_path, file.size);
            if (!check) return failed_on_file(check.error());
            switch (check->kind) {
                case SizeCheck::Kind::Same: next.hash = it->second->hash; break;
                case SizeCheck::Kind::Resized: {
                    auto hash = hash_file_entry(req.folder, file.relative_path, check->found_size, fast, stop);
                    if (!hash) return failed_on_file(hash.error());
                    next.size = check->found_size;
                    next.hash = *hash;
                    break;
                }
                case SizeCheck::Kind::Gone:
                    return failed(OperationMode::Update, RunError::reading(disappeared_error(next.path)));
            }
        } else {
            auto hash = hash_file_entry(req.folder, file.relative_path, file.size, fast, stop);
            if (!hash) return failed_on_file(hash.error());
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
        return failed(OperationMode::Update, save_failure("Failed to save updated baseline: ", saved.error()));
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

OperationOutcome failed(OperationMode mode, RunError error) {
    switch (mode) {
        case OperationMode::Verify: return Verified{std::unexpected(std::move(error))};
        case OperationMode::Create: return Created{std::unexpected(std::move(error))};
        case OperationMode::Update: break;
    }
    return Updated{std::unexpected(std::move(error))};
}

}  // namespace qv
