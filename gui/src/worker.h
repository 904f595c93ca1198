#pragma once
// The body of every create, verify and update run and its progress reporter.
// Runs start on a thread of the RunController (src/run_controller.h).
//
// The run itself needs no window: `perform_folder_operation` does the whole
// run on the calling thread, sends progress to a `ProgressSink` and returns
// the outcome. `run_folder_operation` is the thread body the window uses: the
// same run with a sink that posts to the UI thread, then the outcome posted.
// A benchmark drives a real run like this:
//
//     struct Quiet : qv::ProgressSink {
//         void post_tick(qv::ProgressTick) override {}
//         void post_counts(qv::ProgressCounts) override {}
//     } sink;
//     qv::OperationRequest request{.folder = dir, .mode = qv::OperationMode::Verify};
//     qv::OperationOutcome outcome = qv::perform_folder_operation(request, sink);
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/stop.h"
#include "src/app_state.h"

namespace qv {

using MonotonicClock = std::chrono::steady_clock;
using ClockReader = std::function<MonotonicClock::time_point()>;

inline constexpr std::chrono::nanoseconds PROGRESS_INTERVAL = std::chrono::milliseconds(30);

// The start record of one run, built on the UI thread and moved into the worker.
struct OperationRequest {
    std::filesystem::path folder;
    std::string game_name;  // name for a new baseline (create runs)
    WeakWindow reporter_ui;
    StopToken stop;  // Cancel; a default token never stops the run
    OperationMode mode = OperationMode::Verify;
    WeakWindow outcome_ui;
    std::shared_ptr<AppState> outcome_state;  // verify and update runs
    QString outcome_folder;                   // create and update runs
    std::size_t hashing_threads = 0;  // files read ahead on this many threads; 0: as the folder and machine allow
};

// Where a run's progress messages go (called on the worker thread).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void post_tick(ProgressTick tick) = 0;        // verify runs
    virtual void post_counts(ProgressCounts counts) = 0;  // create and update runs
};

// Watches the stop token before each file and passes at most one message per
// PROGRESS_INTERVAL to its sink; the message for the last item always goes.
class ProgressReporter {
public:
    enum class Variant { Tick, Counts };

    ProgressReporter(Variant variant, WeakWindow ui, StopToken stop, MonotonicClock::time_point started,
                     MonotonicClock::time_point last_report, ProgressSink& sink, ClockReader clock);

    // False when the run must stop (a stop was requested).
    bool report_progress(std::uint64_t done, std::uint64_t total, std::uint64_t bytes, std::string_view path);

private:
    Variant variant_;
    WeakWindow ui_;
    std::uint64_t last_bytes_ = 0;
    MonotonicClock::time_point last_report_;
    StopToken stop_;
    std::chrono::nanoseconds min_interval_ = PROGRESS_INTERVAL;
    MonotonicClock::time_point started_;
    ProgressSink& sink_;
    ClockReader clock_;
};

// The whole run on the calling thread. Never touches the window or AppState.
OperationOutcome perform_folder_operation(const OperationRequest& request, ProgressSink& sink,
                                          const ClockReader& clock = MonotonicClock::now);

// The outcome of a run of `mode` that ended with `error`.
OperationOutcome failed(OperationMode mode, RunError error);

// Thread body of a run started from the window: progress and the outcome are
// posted to the UI thread.
void run_folder_operation(OperationRequest request);

}  // namespace qv
