#pragma once
// The system refusing threads, as a limit on the threads of a process, a user
// or a container makes it: while one of these lives, start_thread makes the
// first `allowed` threads asked for and refuses every later one with EAGAIN.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "core/threads.h"

namespace qv::test {

class ThreadsRefusedAfter {
public:
    explicit ThreadsRefusedAfter(std::size_t allowed)
        : allowed_(allowed), previous_(replace_thread_starter([this](ThreadBody body) -> IoResult<std::jthread> {
              if (asked_.fetch_add(1) >= allowed_) return std::unexpected(os_error(EAGAIN));
              return previous_(std::move(body));
          })) {}
    ~ThreadsRefusedAfter() { replace_thread_starter(std::move(previous_)); }
    ThreadsRefusedAfter(const ThreadsRefusedAfter&) = delete;
    ThreadsRefusedAfter& operator=(const ThreadsRefusedAfter&) = delete;

    std::size_t asked() const { return asked_.load(); }

private:
    const std::size_t allowed_;
    std::atomic<std::size_t> asked_{0};
    ThreadStarter previous_;
};

}  // namespace qv::test
