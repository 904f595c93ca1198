#include "core/stop.h"

#include <atomic>
#include <thread>
#include <utility>

namespace qv {
namespace detail {

struct StopState {
    std::atomic<bool> stopped{false};
    std::mutex mutex;  // guards the rest
    std::condition_variable callback_ended;
    StopCallback* first = nullptr;    // callbacks still to run
    StopCallback* running = nullptr;  // the one request_stop runs now
    std::thread::id stopper;          // the thread that runs it

    void link(StopCallback& callback) {
        callback.prev_ = nullptr;
        callback.next_ = first;
        if (first) first->prev_ = &callback;
        first = &callback;
        callback.listed_ = true;
    }

    void unlink(StopCallback& callback) {
        if (callback.prev_) {
            callback.prev_->next_ = callback.next_;
        } else {
            first = callback.next_;
        }
        if (callback.next_) callback.next_->prev_ = callback.prev_;
        callback.prev_ = callback.next_ = nullptr;
        callback.listed_ = false;
    }

    bool request_stop() {
        std::unique_lock lock(mutex);
        if (stopped.load()) return false;
        stopped.store(true);
        stopper = std::this_thread::get_id();
        // Each callback runs without the lock: it may take mutexes of its own,
        // and its owner may be destroying another callback meanwhile.
        while (StopCallback* callback = first) {
            unlink(*callback);
            running = callback;
            lock.unlock();
            callback->on_stop_();
            lock.lock();
            running = nullptr;
            callback_ended.notify_all();
        }
        return true;
    }

    void remove(StopCallback& callback) {
        std::unique_lock lock(mutex);
        if (callback.listed_) {
            unlink(callback);
            return;
        }
        // Running on the thread that destroys it (its own on_stop_ ends it): no wait.
        if (running == &callback && stopper != std::this_thread::get_id())
            callback_ended.wait(lock, [&] { return running != &callback; });
    }
};

}  // namespace detail

bool StopToken::stop_requested() const noexcept { return state_ && state_->stopped.load(); }

StopSource::StopSource() : state_(std::make_shared<detail::StopState>()) {}

bool StopSource::request_stop() noexcept { return state_ && state_->request_stop(); }

bool StopSource::stop_requested() const noexcept { return state_ && state_->stopped.load(); }

StopCallback::StopCallback(const StopToken& token, std::function<void()> on_stop)
    : state_(token.state_), on_stop_(std::move(on_stop)) {
    if (!state_) return;
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->stopped.load()) {
            state_->link(*this);
            return;
        }
    }
    on_stop_();
}

StopCallback::~StopCallback() {
    if (state_) state_->remove(*this);
}

}  // namespace qv
