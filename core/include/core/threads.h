#pragma once
// Starting a thread, the one way every part of the program does it. The system
// may refuse a thread (a limit on the threads of a process, a user or a
// container): that is an error value here, never an exception, and whoever
// asked goes on with the threads it got.
#include <functional>
#include <stop_token>
#include <thread>

#include "core/error.h"

namespace qv {

using ThreadBody = std::function<void(std::stop_token)>;

// A new thread running `body` with the thread's own stop token, or the error
// the system refused it with. An exception out of `body` ends the process:
// each body catches what its work may throw and hands it to whoever waits.
IoResult<std::jthread> start_thread(ThreadBody body);

// How start_thread makes a thread: tests refuse some through this. Returns the
// maker it replaced; not to be called while another thread may start one.
using ThreadStarter = std::function<IoResult<std::jthread>(ThreadBody body)>;
ThreadStarter replace_thread_starter(ThreadStarter starter);

}  // namespace qv
