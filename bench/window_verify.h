#pragma once
// A verify run through the program's own worker: with the window (progress
// posted to a live offscreen window, outcome applied) and without (the same
// worker body with a sink that drops progress).
#include <filesystem>
#include <string>

struct WorkerTimes {
    double worker_seconds = 0;  // perform_folder_operation, progress dropped
    double window_seconds = 0;  // main action of a live window until the run ends
    std::string error;          // set when a run failed
};

// `runs`: best of that many; the folder must hold a .qvantis.
WorkerTimes time_worker_verify(const std::filesystem::path& folder, int runs);
