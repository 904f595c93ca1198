#pragma once
// What the threads of a POSIX walk share (posix_walk.cpp): the folders waiting
// for a thread, whether the walk is to stop, and what a thread threw.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "core/stop.h"
#include "os/os.h"

namespace qv::os::walking {

struct Node;

class Walk {
public:
    Walk(FileSink& sink, int root_fd, const StopToken& stop)
        : sink_(sink), root_fd_(root_fd), stop_(stop), on_stop_(stop, [this] { stop_now(); }) {}

    FileSink& sink() { return sink_; }
    int root_fd() const { return root_fd_; }

    // Whether a thread is waiting for a folder to walk.
    bool wants_work() const { return waiting_.load(std::memory_order_relaxed) > 0; }
    // The token too: the callback that sets the flag runs on the thread that
    // asked to stop, which may not run again before the walkers look.
    bool stopped() const { return stopped_.load(std::memory_order_relaxed) || stop_.stop_requested(); }

    // Every thread leaves the walk at its next look, and none waits for work.
    void stop_now();
    // Keeps the first exception a walking thread caught, and stops the walk.
    void fail(std::exception_ptr error);
    // Throws what fail() kept, if anything; once the threads are joined.
    void rethrow_failure();

    void hand_over(const std::vector<Node*>& nodes);

    // The next folder to walk, or null once every thread has run out of work
    // or the walk stopped. `finished` says the caller has just walked one.
    Node* next(bool finished);

private:
    FileSink& sink_;
    const int root_fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Node*> queue_;
    std::size_t walking_ = 0;
    std::atomic<std::size_t> waiting_{0};
    std::atomic<bool> stopped_{false};
    std::exception_ptr failure_;
    const StopToken stop_;
    StopCallback on_stop_;  // last: may run stop_now() at once
};

}  // namespace qv::os::walking
