/*
 * Walk hands folders between the walking threads: hand_over pushes them onto a shared stack under
 * the mutex and next pops the most recent. walking_ counts threads that hold a folder, so an empty
 * stack ends the walk only once none of them can hand over more.
 */
#include "os/posix_walk_shared.h"

namespace qv::os::walking {

void Walk::stop_now() {
    {
        std::lock_guard lock(mutex_);
        stopped_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
}

void Walk::fail(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(error);
    }
    stop_now();
}

void Walk::rethrow_failure() {
    if (failure_) std::rethrow_exception(failure_);
}

void Walk::hand_over(const std::vector<Node*>& nodes) {
    {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.end(), nodes.begin(), nodes.end());
    }
    changed_.notify_all();
}

Node* Walk::next(bool finished) {
    std::unique_lock lock(mutex_);
    if (finished) --walking_;
    // It waits only while another thread still walks; when the last one finishes with nothing
    // queued, walking_ drops to 0 and this call ends everyone.
    if (queue_.empty() && walking_ > 0 && !stopped()) {
        ++waiting_;
        changed_.wait(lock, [&] { return !queue_.empty() || walking_ == 0 || stopped(); });
        --waiting_;
    }
    if (queue_.empty() || stopped()) {
        changed_.notify_all();  // the others are done too
        return nullptr;
    }
    Node* node = queue_.back();
    queue_.pop_back();
    ++walking_;
    return node;
}

}  // namespace qv::os::walking
