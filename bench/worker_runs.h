#pragma once
// Create, verify and update through the program's own worker routine, with
// progress dropped: the runs exactly as a user starts them, minus the window.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "timing.h"

struct WorkerStep {
    Timing timing;
    std::uint64_t bytes = 0;  // content bytes the run read
    std::string error;        // set when a run failed
};

struct WorkerSteps {
    WorkerStep create;  // writes the folder's .qvantis
    WorkerStep verify;  // against that baseline
    WorkerStep update;  // nothing changed since the create
    bool fast = false;  // the create chose fast mode
};

// `threads`: files read ahead on that many threads; 0 as the run picks itself.
WorkerSteps time_worker_runs(const std::filesystem::path& folder, int runs, std::size_t threads = 0);

enum class WorkerRun { Create, Verify, Update };

// One run on the threads it picks itself; the error text, empty on success.
std::string run_worker_once(const std::filesystem::path& folder, WorkerRun mode);
