#pragma once
// Stopping work that runs on another thread, and waiting so that a stop wakes
// the waiter.
//
// The C++ library has this (StopToken, Thread, the stop-token
// waits of std::condition_variable_any), but the runtime of the Windows build
// waits inside it through an atomic wait whose wake-up can be lost: a Cancel
// that never arrives, a join that never ends. Here every wait is a mutex with a
// std::condition_variable, its condition read under that mutex and notified
// under it, which loses nothing on any system.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace qv {

namespace detail {
struct StopState;
}

// Reads whether a stop was requested. A default token never stops.
class StopToken {
public:
    StopToken() noexcept = default;

    bool stop_requested() const noexcept;
    // Whether a stop can still come (or came): false for a default token.
    bool stop_possible() const noexcept { return state_ != nullptr; }

private:
    friend class StopSource;
    friend class StopCallback;
    explicit StopToken(std::shared_ptr<detail::StopState> state) noexcept : state_(std::move(state)) {}
    std::shared_ptr<detail::StopState> state_;
};

inline constexpr struct NoStopState {
} NO_STOP_STATE;

// Requests the stop that its tokens read. Copies share one stop.
class StopSource {
public:
    StopSource();
    explicit StopSource(NoStopState) noexcept {}

    // Runs every callback registered on the tokens, on this thread, before it
    // returns; true for the call that made the stop. Not to be called while
    // holding a mutex that one of those callbacks takes.
    bool request_stop() noexcept;
    bool stop_requested() const noexcept;
    bool stop_possible() const noexcept { return state_ != nullptr; }
    StopToken get_token() const noexcept { return StopToken(state_); }

private:
    std::shared_ptr<detail::StopState> state_;
};

// Runs `on_stop` once when its token's stop is requested: on the thread that
// requests it, or here at once when the stop came first. When the callback is
// destroyed while `on_stop` runs on another thread, the destructor waits for
// its end, so `on_stop` never outlives what it refers to.
class StopCallback {
public:
    StopCallback(const StopToken& token, std::function<void()> on_stop);
    ~StopCallback();
    StopCallback(const StopCallback&) = delete;
    StopCallback& operator=(const StopCallback&) = delete;

private:
    friend struct detail::StopState;
    std::shared_ptr<detail::StopState> state_;
    std::function<void()> on_stop_;
    StopCallback* prev_ = nullptr;  // the state's list of callbacks still to run
    StopCallback* next_ = nullptr;
    bool listed_ = false;
};

namespace detail {
// The wait of wait() and wait_until(); `deadline` null for none. A deadline
// far off is never added to a clock here: the runtime's conversion between
// clocks would overflow.
template <class TimePoint, class Predicate>
bool wait_or_stop(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, const StopToken& stop,
                  const TimePoint* deadline, Predicate& ready) {
    if (ready()) return true;
    if (stop.stop_requested()) return false;
    std::mutex& mutex = *lock.mutex();
    lock.unlock();
    {
        const StopCallback wake(stop, [&] {
            const std::lock_guard held(mutex);
            changed.notify_all();
        });
        lock.lock();
        while (!ready() && !stop.stop_requested()) {
            if (!deadline) {
                changed.wait(lock);
            } else if (changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
                break;
            }
        }
        lock.unlock();
    }
    lock.lock();
    return ready();
}
}  // namespace detail

// Waits on `changed` under `lock` until `ready()` holds or `stop` is
// requested; returns `ready()`. Whoever makes `ready()` true does so under the
// lock's mutex and notifies `changed`. A stop wakes the wait through a
// callback that takes the mutex, so the lock is let go for a moment around
// the callback's set-up and removal, as any wait lets it go.
template <class Predicate>
bool wait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, const StopToken& stop,
          Predicate ready) {
    return detail::wait_or_stop<std::chrono::steady_clock::time_point>(changed, lock, stop, nullptr, ready);
}

// The same, ending at `deadline` too.
template <class Clock, class Duration, class Predicate>
bool wait_until(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, const StopToken& stop,
                const std::chrono::time_point<Clock, Duration>& deadline, Predicate ready) {
    return detail::wait_or_stop(changed, lock, stop, &deadline, ready);
}

// std::latch on a mutex and a condition variable: wait() returns once
// count_down() has taken the count to zero.
class Countdown {
public:
    explicit Countdown(std::size_t count) : count_(count) {}
    void count_down(std::size_t n = 1) {
        const std::lock_guard lock(mutex_);
        count_ = n < count_ ? count_ - n : 0;
        if (count_ == 0) reached_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        reached_.wait(lock, [&] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_;
    std::size_t count_;
};

}  // namespace qv
