/*
 * Keeps the worker threads of the process-wide controller: each body is wrapped to set a shared
 * finished flag on return, start first reaps threads whose flag is set, and stop_all, run again on
 * destruction, stops and joins every remaining thread.
 */
#include "src/run_controller.h"

#include <utility>

#include "core/threads.h"

namespace qv {

RunController::~RunController() { stop_all(); }

IoResult<StopSource> RunController::start(ThreadBody body) {
    join_finished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto made = start_thread([body = std::move(body), finished](StopToken stop) {
        body(std::move(stop));
        finished->store(true);
    });
    if (!made) return std::unexpected(made.error());
    StopSource source = made->get_stop_source();
    runs_.push_back(Run{std::move(*made), std::move(finished)});
    return source;
}

void RunController::stop_all() {
    // Every stop request goes out before the first join, so the threads wind down together rather
    // than one after another.
    for (Run& run : runs_) run.thread.request_stop();
    for (Run& run : runs_)
        if (run.thread.joinable()) run.thread.join();
    runs_.clear();
}

void RunController::join_finished() {
    std::erase_if(runs_, [](Run& run) {
        if (!run.finished->load()) return false;
        if (run.thread.joinable()) run.thread.join();  // its body has returned: this is immediate
        return true;
    });
}

RunController& run_controller() {
    static RunController controller;
    return controller;
}

}  // namespace qv
