#pragma once
// The system refusing threads, as a limit on the threads of a process, a user
// or a container makes it: while one of these lives, start_thread makes the
// first `allowed` threads asked for and refuses every later one as the system does.
#include <atomic>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include "core/threads.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qv::test {

// A refused thread as start_thread reports it: the C++ library's EAGAIN.
inline IoError refused_thread_error() {
    return error_from(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// Its text as the program shows it.
inline std::string refused_thread_text() {
#ifdef _WIN32
    return os_error(ERROR_TOO_MANY_TCBS).text();
#else
    return "Resource temporarily unavailable (os error 11)";
#endif
}

class ThreadsRefusedAfter {
public:
    explicit ThreadsRefusedAfter(std::size_t allowed)
        : allowed_(allowed), previous_(replace_thread_starter([this](ThreadBody body) -> IoResult<Thread> {
              if (asked_.fetch_add(1) >= allowed_) return std::unexpected(refused_thread_error());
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
