/*
 * Drives create, verify and update through the worker routine with a sink that drops progress,
 * timing each step over several runs and recording the content bytes each read. Create removes any
 * earlier baseline first so a fresh one is written each run. A create failure stops before verify
 * and update, which need its baseline; verify and update are timed even if the other fails. Each
 * outcome is reduced to an error text, empty on success, which also decides whether a timed run
 * counts.
 */
#include "worker_runs.h"

#include <filesystem>
#include <system_error>
#include <variant>

#include "core/hasher.h"
#include "src/worker.h"

namespace {

struct QuietSink : qv::ProgressSink {
    void post_tick(qv::ProgressTick) override {}
    void post_counts(qv::ProgressCounts) override {}
};

qv::OperationOutcome run(const std::filesystem::path& folder, qv::OperationMode mode, std::size_t threads) {
    // A create never replaces a baseline that loads: the last run's goes first.
    if (mode == qv::OperationMode::Create) {
        std::error_code ec;
        // The error_code overload keeps a missing baseline from throwing.
        std::filesystem::remove(folder / ".qvantis", ec);
    }
    QuietSink sink;
    qv::OperationRequest request;
    request.folder = folder;
    request.game_name = "Bench";
    request.mode = mode;
    request.hashing_threads = threads;
    return qv::perform_folder_operation(request, sink);
}

// The error text of a run that did not succeed, empty otherwise.
std::string failure(const qv::OperationOutcome& outcome) {
    return std::visit(
        [](const auto& o) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(o)>, qv::Cancelled>) {
                return "cancelled";
            } else if constexpr (std::is_same_v<std::decay_t<decltype(o)>, qv::BaselineFound>) {
                return "a baseline was already there";
            } else {
                // The remaining alternatives carry a result that holds either a value or an error.
                return o.result ? std::string() : o.result.error().text();
            }
        },
        outcome);
}

std::uint64_t content_bytes(const qv::Manifest& manifest) {
    std::uint64_t bytes = 0;
    for (const auto& r : manifest.files) {
        // Full hashes read the whole file, sampled ones a fixed amount: a 1000-byte full file plus
        // two sampled files gives 1000 + 2 × SAMPLED_HASH_BYTES.
        if (r.hash.kind == qv::FileHash::Kind::Full) bytes += r.size;
        if (r.hash.kind == qv::FileHash::Kind::Sampled) bytes += qv::SAMPLED_HASH_BYTES;
    }
    return bytes;
}

}  // namespace

WorkerSteps time_worker_runs(const std::filesystem::path& folder, int runs, std::size_t threads) {
    WorkerSteps out;
    out.create.timing = time_runs(runs, [&] {
        auto outcome = run(folder, qv::OperationMode::Create, threads);
        out.create.error = failure(outcome);
        if (!out.create.error.empty()) return false;
        // An empty error leaves a create's Created alternative; std::get would throw on any other.
        const qv::Manifest& manifest = *std::get<qv::Created>(outcome).result;
        out.create.bytes = content_bytes(manifest);
        // Strictly more files than FAST_MODE_FILE_COUNT means fast mode.
        out.fast = manifest.files.size() > qv::FAST_MODE_FILE_COUNT;
        return true;
    });
    if (!out.create.error.empty()) return out;

    out.verify.timing = time_runs(runs, [&] {
        auto outcome = run(folder, qv::OperationMode::Verify, threads);
        out.verify.error = failure(outcome);
        if (!out.verify.error.empty()) return false;
        const qv::VerifyReport& report = *std::get<qv::Verified>(outcome).result;
        // The folder is unchanged since the create, so any finding fails the run.
        if (!report.findings.empty()) {
            out.verify.error = "findings on an unchanged folder";
            return false;
        }
        out.verify.bytes = report.bytes_read;
        return true;
    });

    // Every file kept its size: the update only looks at sizes and reads nothing.
    out.update.timing = time_runs(runs, [&] {
        auto outcome = run(folder, qv::OperationMode::Update, threads);
        out.update.error = failure(outcome);
        return out.update.error.empty();
    });
    return out;
}

std::string run_worker_once(const std::filesystem::path& folder, WorkerRun mode) {
    switch (mode) {
        case WorkerRun::Create: return failure(run(folder, qv::OperationMode::Create, 0));
        case WorkerRun::Verify: return failure(run(folder, qv::OperationMode::Verify, 0));
        case WorkerRun::Update: return failure(run(folder, qv::OperationMode::Update, 0));
    }
    // Reached only for a value outside the three enumerators.
    return "unknown run";
}
