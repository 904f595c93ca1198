#pragma once
// Starting a thread, the one way every part of the program does it. The system
// may refuse a thread (a limit on the threads of a process, a user or a
// container): that is an error value here, never an exception, and whoever
// asked goes on with the threads it got.
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/error.h"
#include "core/stop.h"

namespace qv {

using ThreadBody = std::function<void(StopToken)>;

// A thread with a stop of its own, handed to its body. Destroying or
// replacing a running one requests that stop and waits for the thread's end.
class Thread {
public:
    Thread() noexcept = default;
    // `body` takes the thread's stop token, or nothing.
    template <class Body>
        requires(!std::is_same_v<std::remove_cvref_t<Body>, Thread>)
    explicit Thread(Body&& body) : stop_(), thread_(launch(std::forward<Body>(body), stop_.get_token())) {}
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept {
        if (this != &other) {
            stop_and_join();
            stop_ = std::move(other.stop_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    ~Thread() { stop_and_join(); }

    bool joinable() const noexcept { return thread_.joinable(); }
    void join() { thread_.join(); }
    bool request_stop() noexcept { return stop_.request_stop(); }
    StopSource get_stop_source() const noexcept { return stop_; }

private:
    template <class Body>
    static std::thread launch(Body&& body, StopToken stop) {
        if constexpr (std::is_invocable_v<std::decay_t<Body>&, StopToken>) {
            return std::thread(std::forward<Body>(body), std::move(stop));
        } else {
            return std::thread(std::forward<Body>(body));
        }
    }

    void stop_and_join() noexcept {
        if (!thread_.joinable()) return;
        stop_.request_stop();
        thread_.join();
    }

    StopSource stop_{NO_STOP_STATE};  // before the thread, which is handed its token
    std::thread thread_;
};

// A new thread running `body` with the thread's own stop token, or the error
// the system refused it with. An exception out of `body` ends the process:
// each body catches what its work may throw and hands it to whoever waits.
IoResult<Thread> start_thread(ThreadBody body);

// How start_thread makes a thread: tests refuse some through this. Returns the
// maker it replaced; not to be called while another thread may start one.
using ThreadStarter = std::function<IoResult<Thread>(ThreadBody body)>;
ThreadStarter replace_thread_starter(ThreadStarter starter);

}  // namespace qv
