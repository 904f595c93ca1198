/*
 * Thread creation goes through one replaceable starter, which by default turns a failure to start
 * into an error value instead of an exception; replace_thread_starter installs another and returns
 * the old one so it can be put back.
 */
#include "core/threads.h"

#include <system_error>
#include <utility>

namespace qv {
namespace {

IoResult<Thread> make_thread(ThreadBody body) {
    try {
        return Thread(std::move(body));
    } catch (const std::system_error& e) {
        return std::unexpected(error_from(e.code()));
    } catch (...) {  // std::bad_alloc for the thread's state
        return std::unexpected(exception_error(std::current_exception()));
    }
}

ThreadStarter& starter() {
    static ThreadStarter current = make_thread;
    return current;
}

}  // namespace

IoResult<Thread> start_thread(ThreadBody body) { return starter()(std::move(body)); }

ThreadStarter replace_thread_starter(ThreadStarter replacement) {
    return std::exchange(starter(), std::move(replacement));
}

}  // namespace qv
