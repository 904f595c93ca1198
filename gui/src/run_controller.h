#pragma once
// The threads of the controller, and the rules every thread here keeps.
//
// Threading contract:
//  - UI thread only: the window (AppWindow), AppState, LatestUpdate, every
//    handler and every apply_* function. Nothing of theirs is locked: no other
//    thread touches them.
//  - Long work (a create, verify or update run, the Update Baseline preview, an
//    update check) runs on a thread that the RunController owns. It reads only
//    what its start record copied for it and reaches the UI thread only by
//    posting a closure (`post_to_ui`) that holds a WeakWindow, which upgrades
//    only there and only while the window lives.
//  - Such work ends early once its stop token is set: by Cancel for the run it
//    addresses, or by `stop_all` when the window closes, which then waits for
//    every thread. So the process ends with no thread of ours still running.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/stop.h"
#include "core/threads.h"

namespace qv {

class RunController {
public:
    RunController() = default;
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;
    ~RunController();  // stop_all()

    // Starts `body` on a thread of its own with that thread's stop token; the
    // returned source stops this run alone. The error when the system refuses
    // a thread. UI thread only.
    IoResult<StopSource> start(ThreadBody body);

    // Asks every thread to stop and waits for all of them. UI thread only.
    void stop_all();

private:
    struct Run {
        Thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void join_finished();
    std::vector<Run> runs_;
};

// The controller of this process (the window has one at a time).
RunController& run_controller();

}  // namespace qv
