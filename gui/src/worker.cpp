#include "src/worker.h"

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/compare.h"
#include "core/hasher.h"
#include "core/native_text.h"
#include "core/ordered_work.h"
#include "core/scan.h"
#include "core/stop.h"
#include "core/threads.h"
#include "src/baseline.h"
#include "src/operations.h"

namespace qv {

ProgressReporter::ProgressReporter(Variant variant, WeakWindow ui, StopToken stop,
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
    return failed(mode, RunError::reading(file_error(in_folder_native(folder, native_relative), error)));
}

// Cancel stops the read of any file but the last: once the last file has
// passed its progress report, the run ends as it would have without it.
StopToken read_stop(const StopToken& stop, std::uint64_t done, std::uint64_t total) {
    return done < total ? stop : StopToken{};
}

// Two files that one record path would stand for: nothing is read or written.
std::optional<OperationOutcome> refuse_clash(OperationMode mode, const std::vector<ScannedFile>& scanned) {
    const auto clash = find_record_path_clash(scanned);
    if (!clash) return std::nullopt;
    return failed(mode, RunError::reading(record_path_clash_error(*clash)));
}

// Files are read ahead of the run on this many threads: as many as the folder's
// disk and the machine allow and the reading (`costs`, bytes per job; a job
// that reads nothing opens no file) is worth.
std::size_t threads_for(const OperationRequest& req, const std::vector<std::uint64_t>& costs) {
    if (req.hashing_threads > 0) return req.hashing_threads;
    const std::size_t available = hashing_threads(req.folder);
    if (available <= 1) return 1;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    for (std::uint64_t cost : costs) {
        bytes += cost;
        if (cost > 0) ++files;
    }
    return threads_for_work(available, bytes, files);
}

// What checking a file against `hash` reads.
std::uint64_t check_cost(const FileHash& hash, std::uint64_t size) {
    return hash.kind == FileHash::Kind::Sampled ? SAMPLED_HASH_BYTES : size;
}

// The baseline hashes of files[hashed[0]], files[hashed[1]], ..., read ahead
// in that order on as many threads as what they read is worth: the one
// read-ahead of create and update. `game` and `files` must outlive it.
class HashAhead {
public:
    HashAhead(const OperationRequest& req, const OpenFolder& game, const std::vector<ScannedFile>& files,
              std::vector<std::size_t> hashed, bool fast)
        : hashed_(std::move(hashed)),
          costs_(costs_of(files, hashed_, fast)),
          work_(hashed_.size(), threads_for(req, costs_),
                [this, &game, &files, fast](std::size_t h, StopToken stop) {
                    const ScannedFile& file = files[hashed_[h]];
                    return hash_file_entry(game, file.relative_path, file.record_path, file.size, fast,
                                           std::move(stop));
                },
                [this](std::size_t h) { return costs_[h]; }) {}

    std::optional<IoResult<FileHash>> take(StopToken stop) { return work_.take(std::move(stop)); }

private:
    // What hashing each of `indices` (into `files`) for a baseline reads.
    static std::vector<std::uint64_t> costs_of(const std::vector<ScannedFile>& files,
                                               const std::vector<std::size_t>& indices, bool fast) {
        std::vector<std::uint64_t> costs;
        costs.reserve(indices.size());
        for (std::size_t k : indices) costs.push_back(entry_read_bytes(files[k].record_path, files[k].size, fast));
        return costs;
    }

    std::vector<std::size_t> hashed_;   // scan indices
    std::vector<std::uint64_t> costs_;  // what each reads
    OrderedWork<IoResult<FileHash>> work_;
};

// The baseline of `records` (one per file found, `total` bytes in all), made now.
Manifest baseline_of(std::string game_name, std::uint64_t full_hash_limit, std::vector<FileRecord> records,
                     std::uint64_t total) {
    Manifest manifest;
    manifest.game_name = std::move(game_name);
    manifest.created_at = unix_now();
    manifest.total_size = total;
    manifest.file_count = records.size();
    manifest.full_hash_limit = full_hash_limit;
    manifest.files = std::move(records);
    return manifest;
}

// A run's baseline and its folder's listing, read at the same time.
struct BaselineAndFolder {
    std::expected<Manifest, ManifestError> baseline;
    IgnoreMatcher matcher;
    IoResult<std::vector<ScannedFile>> scanned;
};

// The listing stops with the run, and as soon as the baseline turns out
// unreadable: the run then ends with that error at once. The baseline's read
// stops with the run too, and when the listing throws.
BaselineAndFolder read_baseline_and_folder(const std::filesystem::path& folder, const StopToken& stop) {
    StopSource listing;
    const StopCallback cancel(stop, [&listing] { listing.request_stop(); });
    std::optional<std::expected<Manifest, ManifestError>> baseline;
    std::exception_ptr reader_threw;
    // Its own stop token is requested by Cancel (below) and by its end, however this is left.
    auto reader = start_thread([&](StopToken reading) {
        try {
            baseline.emplace(load_baseline(folder, reading));
            if (!*baseline) listing.request_stop();
        } catch (...) {
            reader_threw = std::current_exception();
            listing.request_stop();
        }
    });
    if (!reader) {
        // No thread to spare: the baseline first, then the folder.
        baseline.emplace(load_baseline(folder, stop));
        if (!*baseline) return {std::move(*baseline), {}, {}};
    }
    std::optional<StopCallback> cancel_read;
    if (reader) cancel_read.emplace(stop, [&reader] { reader->request_stop(); });
    IgnoreMatcher matcher = load_ignore_file(folder, listing.get_token());
    auto scanned = scan_folder(folder, matcher, listing.get_token());
    if (reader) reader->join();
    if (reader_threw) std::rethrow_exception(reader_threw);
    return {std::move(*baseline), std::move(matcher), std::move(scanned)};
}

// A baseline that could not be loaded ends the run with its error; one whose
// read Cancel stopped ends it as cancelled.
OperationOutcome unloaded(OperationMode mode, const ManifestError& error) {
    if (error.io.cancelled()) return Cancelled{};
    return failed(mode, load_failure(error));
}

// A listing that Cancel stopped ends the run as cancelled.
OperationOutcome unlisted(OperationMode mode, const IoError& error) {
    if (error.cancelled()) return Cancelled{};
    return failed(mode, RunError::reading(error));
}

// The scan's files by record path; a record path that two native names share
// stands for the later one. Every record is looked up once, so a flat table
// pays where a node per file would not.
class ScanIndex {
public:
    static constexpr std::size_t NONE = SIZE_MAX;

    explicit ScanIndex(const std::vector<ScannedFile>& files) : files_(files) {
        std::size_t size = 16;
        while (size < 2 * files.size()) size *= 2;
        slots_.assign(size, NONE);
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::size_t& slot = slots_[position(files[i].record_path)];
            if (slot == NONE) ++distinct_;
            slot = i;
        }
    }

    // The scan index of the file recorded as `path`, or NONE.
    std::size_t find(std::string_view path) const { return slots_[position(path)]; }
    std::size_t distinct() const { return distinct_; }

private:
    std::size_t position(std::string_view path) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = std::hash<std::string_view>{}(path) & mask;
        while (slots_[at] != NONE && files_[slots_[at]].record_path != path) at = (at + 1) & mask;
        return at;
    }

    const std::vector<ScannedFile>& files_;
    std::vector<std::size_t> slots_;
    std::size_t distinct_ = 0;
};

std::uint64_t whole_ms(MonotonicClock::duration d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// What a verify does with each baseline record, decided before any file is read.
struct VerifyPlan {
    struct Record {
        bool ignored = false;
        std::size_t file = ScanIndex::NONE;  // scan index; NONE: missing
        bool compare = false;                // its content is read
    };
    std::vector<Record> records;         // by record index
    std::vector<std::size_t> compared;   // record indices whose content is read, in order
    std::vector<std::uint64_t> costs;    // what reading each of them costs
    std::uint64_t last_checked = 0;      // 1-based position of the last record not ignored
};

// Records are matched by record path but files are opened by the native path
// the scan found, so names that are not UTF-8 still open. Content is compared
// for records not ignored, on disk with the recorded size, not size-only.
VerifyPlan plan_verify(const Manifest& baseline, const std::vector<ScannedFile>& scanned, const ScanIndex& on_disk,
                       const IgnoreMatcher& matcher) {
    VerifyPlan plan;
    plan.records.resize(baseline.files.size());
    for (std::size_t r = 0; r < baseline.files.size(); ++r) {
        const FileRecord& record = baseline.files[r];
        VerifyPlan::Record& planned = plan.records[r];
        // The scan left out every ignored file: only a record it did not find can be one.
        const std::size_t file = on_disk.find(record.path);
        planned.ignored = file == ScanIndex::NONE && is_ignored(matcher, record.path);
        if (planned.ignored) continue;
        plan.last_checked = r + 1;
        if (file == ScanIndex::NONE) continue;
        planned.file = file;
        planned.compare = scanned[file].size == record.size && record.hash.kind != FileHash::Kind::SizeOnly;
        if (!planned.compare) continue;
        plan.compared.push_back(r);
        plan.costs.push_back(check_cost(record.hash, record.size));
    }
    return plan;
}

// Whether each compared file still matches its record, read ahead in the
// plan's order. Everything passed in must outlive the pool.
OrderedWork<IoResult<bool>> check_ahead(const OperationRequest& req, const OpenFolder& game, const Manifest& baseline,
                                        const std::vector<ScannedFile>& scanned, const VerifyPlan& plan) {
    return OrderedWork<IoResult<bool>>(
        plan.compared.size(), threads_for(req, plan.costs),
        [&](std::size_t k, StopToken stop) {
            const std::size_t r = plan.compared[k];
            const FileRecord& record = baseline.files[r];
            return verify_file_entry(game, scanned[plan.records[r].file].relative_path, record.hash, record.size,
                                     std::move(stop));
        },
        [&plan](std::size_t k) { return plan.costs[k]; });
}

// Untracked files in scan order: those no record stood for (`seen_file`, by
// scan index); a record path that two native names share is listed once.
void add_untracked(VerifyReport& report, const std::vector<ScannedFile>& scanned, const ScanIndex& on_disk,
                   std::vector<unsigned char>& seen_file) {
    for (const ScannedFile& file : scanned) {
        if (std::exchange(seen_file[on_disk.find(file.record_path)], 1)) continue;
        report.findings.push_back(
            {FindingKind::Untracked, 0, 0, file.record_path, hint_for(FindingKind::Untracked, file.record_path)});
    }
}

OperationOutcome verify_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    ProgressReporter reporter(ProgressReporter::Variant::Tick, req.reporter_ui, req.stop, t0, t1, sink, clock);
    const auto start = clock();
    // A baseline that cannot be read ends the run before anything the listing found.
    auto [loaded, matcher, scanned] = read_baseline_and_folder(req.folder, req.stop);
    if (!loaded) return unloaded(OperationMode::Verify, loaded.error());
    if (!scanned) return unlisted(OperationMode::Verify, scanned.error());
    const Manifest& baseline = *loaded;

    const ScanIndex on_disk(*scanned);
    const VerifyPlan plan = plan_verify(baseline, *scanned, on_disk, matcher);
    const OpenFolder game(req.folder);
    auto matched = check_ahead(req, game, baseline, *scanned, plan);

    VerifyReport report;
    std::vector<unsigned char> seen_file(scanned->size(), 0);  // by scan index
    std::size_t seen = 0;                                      // files on disk that a record stands for
    const std::uint64_t total = baseline.files.size();
    std::uint64_t j = 0;
    for (const FileRecord& record : baseline.files) {
        const VerifyPlan::Record& planned = plan.records[j++];
        if (planned.ignored) continue;
        if (!reporter.report_progress(j, total, report.bytes_read, record.path)) return Cancelled{};
        ++report.files_checked;

        if (planned.file == ScanIndex::NONE) {
            report.findings.push_back({FindingKind::Missing, 0, 0, record.path, hint_for(FindingKind::Missing, record.path)});
            continue;
        }
        const ScannedFile& file = (*scanned)[planned.file];
        if (!std::exchange(seen_file[planned.file], 1)) ++seen;
        if (file.size != record.size) {
            report.findings.push_back({FindingKind::SizeMismatch, file.size, record.size, record.path,
                                       hint_for(FindingKind::SizeMismatch, record.path)});
            continue;
        }
        if (!planned.compare) continue;

        auto matches = matched.take(read_stop(req.stop, j, plan.last_checked));
        if (!matches) return Cancelled{};
        if (!*matches) return unreadable(OperationMode::Verify, req.folder, file.relative_path, matches->error());
        report.bytes_read += record.hash.kind == FileHash::Kind::Full ? record.size : SAMPLED_HASH_BYTES;
        if (!**matches)
            report.findings.push_back(
                {FindingKind::HashMismatch, 0, 0, record.path, hint_for(FindingKind::HashMismatch, record.path)});
    }
    if (seen != on_disk.distinct()) add_untracked(report, *scanned, on_disk, seen_file);

    report.verdict = decide_verdict(report.findings);
    report.elapsed_ms = whole_ms(clock() - start);
    return Verified{std::move(report), matcher.note()};
}

OperationOutcome create_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    ProgressReporter reporter(ProgressReporter::Variant::Counts, req.reporter_ui, req.stop, t0, t1, sink,
                              clock);
    const IgnoreMatcher matcher = load_ignore_file(req.folder, req.stop);
    auto scanned = scan_folder(req.folder, matcher, req.stop);
    if (!scanned) return unlisted(OperationMode::Create, scanned.error());
    if (auto refused = refuse_clash(OperationMode::Create, *scanned)) return std::move(*refused);

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    // A file that keeps only its size is never opened; the others are hashed
    // ahead of their turn, in this order.
    std::vector<bool> size_only(scanned->size());
    std::vector<std::size_t> hashed;  // scan indices
    for (std::size_t k = 0; k < scanned->size(); ++k) {
        const ScannedFile& file = (*scanned)[k];
        size_only[k] = is_size_only_entry(file.record_path, file.size, fast);
        if (!size_only[k]) hashed.push_back(k);
    }
    const OpenFolder game(req.folder);
    HashAhead hashes(req, game, *scanned, std::move(hashed), fast);

    std::vector<FileRecord> records;
    records.reserve(scanned->size());
    std::uint64_t total = 0;
    std::uint64_t i = 0;
    for (ScannedFile& file : *scanned) {
        ++i;
        total += file.size;
        if (!reporter.report_progress(i, n, total, file.record_path)) return Cancelled{};
        FileHash hash = FileHash::size_only();
        if (!size_only[i - 1]) {
            auto result = hashes.take(read_stop(req.stop, i, n));
            if (!result) return Cancelled{};
            if (!*result) return unreadable(OperationMode::Create, req.folder, file.relative_path, result->error());
            hash = **result;
        }
        // Taken over only now: the file's read ahead, if it had one, is done.
        records.push_back(FileRecord{std::move(file.record_path), file.size, hash});
    }

    Manifest manifest = baseline_of(req.game_name, FULL_HASH_LIMIT, std::move(records), total);
    auto saved = save_new_baseline(req.folder, manifest);
    if (!saved) return failed(OperationMode::Create, save_failure("Failed to save baseline: ", saved.error()));
    if (*saved == NewBaseline::FoundOne) return BaselineFound{};
    return Created{std::move(manifest), matcher.note()};
}

// By scan index, the old record of the file's record path where it has the
// scanned size (its hash may be kept), else null (the file is hashed). Of two
// old records with one path the later one counts.
std::vector<const FileRecord*> same_size_records(const Manifest& old, const std::vector<ScannedFile>& scanned) {
    const ScanIndex on_disk(scanned);
    std::vector<const FileRecord*> same_size(scanned.size(), nullptr);
    for (const FileRecord& record : old.files) {
        const std::size_t k = on_disk.find(record.path);
        if (k != ScanIndex::NONE) same_size[k] = &record;
    }
    for (std::size_t k = 0; k < scanned.size(); ++k)
        if (same_size[k] != nullptr && same_size[k]->size != scanned[k].size) same_size[k] = nullptr;
    return same_size;
}

OperationOutcome update_run(const OperationRequest& req, ProgressSink& sink, const ClockReader& clock,
                            MonotonicClock::time_point t0, MonotonicClock::time_point t1) {
    ProgressReporter reporter(ProgressReporter::Variant::Counts, req.reporter_ui, req.stop, t0, t1, sink,
                              clock);
    const auto start = clock();
    auto [old, matcher, scanned] = read_baseline_and_folder(req.folder, req.stop);
    if (!old) return unloaded(OperationMode::Update, old.error());
    if (!scanned) return unlisted(OperationMode::Update, scanned.error());
    if (auto refused = refuse_clash(OperationMode::Update, *scanned)) return std::move(*refused);

    const std::uint64_t n = scanned->size();
    const bool fast = n > FAST_MODE_FILE_COUNT;
    // A file with an old record of its size keeps that record's hash if a size
    // check at its turn agrees; every other file is hashed, ahead of its turn.
    const std::vector<const FileRecord*> same_size = same_size_records(*old, *scanned);
    std::vector<std::size_t> hashed;  // scan indices
    for (std::size_t k = 0; k < scanned->size(); ++k)
        if (same_size[k] == nullptr) hashed.push_back(k);
    const OpenFolder game(req.folder);
    HashAhead hashes(req, game, *scanned, std::move(hashed), fast);

    std::vector<FileRecord> records;
    records.reserve(scanned->size());
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < scanned->size(); ++k) {
        ScannedFile& file = (*scanned)[k];
        if (!reporter.report_progress(k + 1, n, total, file.record_path)) return Cancelled{};
        const auto failed_on_file = [&](const IoError& error) {
            return unreadable(OperationMode::Update, req.folder, file.relative_path, error);
        };
        const StopToken stop = read_stop(req.stop, k + 1, n);

        FileRecord next{{}, file.size, {}};
        if (const FileRecord* old_record = same_size[k]) {
            // Same size as recorded: look again right now and reuse the stored
            // hash only if the file is still there with that size.
            auto check = stat_against_size(game, file.relative_path, file.size);
            if (!check) return failed_on_file(check.error());
            switch (check->kind) {
                case SizeCheck::Kind::Same: next.hash = old_record->hash; break;
                case SizeCheck::Kind::Resized: {
                    auto hash =
                        hash_file_entry(game, file.relative_path, file.record_path, check->found_size, fast, stop);
                    if (!hash) return failed_on_file(hash.error());
                    next.size = check->found_size;
                    next.hash = *hash;
                    break;
                }
                case SizeCheck::Kind::Gone:
                    return failed(OperationMode::Update, RunError::reading(disappeared_error(file.record_path)));
            }
        } else {
            auto hash = hashes.take(stop);
            if (!hash) return Cancelled{};
            if (!*hash) return failed_on_file(hash->error());
            next.hash = **hash;
        }
        // Taken over only now: the file's read ahead, if it had one, is done.
        next.path = std::move(file.record_path);
        total += next.size;
        records.push_back(std::move(next));
    }
    const auto elapsed = clock() - start;

    const Manifest manifest = baseline_of(old->game_name, old->full_hash_limit, std::move(records), total);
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
    // What the run or one of its threads throws (out of memory, say) ends the
    // run with that cause, once the threads it started are stopped and joined.
    try {
        const auto t0 = clock();
        const auto t1 = clock();
        switch (request.mode) {
            case OperationMode::Verify: return verify_run(request, sink, clock, t0, t1);
            case OperationMode::Create: return create_run(request, sink, clock, t0, t1);
            case OperationMode::Update: break;
        }
        return update_run(request, sink, clock, t0, t1);
    } catch (...) {
        return failed(request.mode, RunError::reading(exception_error(std::current_exception())));
    }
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
