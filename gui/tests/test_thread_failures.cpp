// Out of memory on the threads a run starts (the baseline's reader, the
// walk's helpers, the read-ahead pool) ends the run as failed, with the
// cause on the window's status line, never the process.
//
// While armed, this executable's operator new throws std::bad_alloc on every
// thread started by a thread other than the test's own: the threads a run
// starts, not the run's own thread, which is left to report the failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "app_fixture.h"
#include "core/threads.h"
#include "src/operations.h"
#include "src/worker.h"

namespace {

std::atomic<bool> armed{false};
thread_local bool out_of_memory_here = false;

}  // namespace

void* operator new(std::size_t size) {
    if (out_of_memory_here && armed.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv {
namespace {

using test::AppFixture;
using test::read_bytes;

// Arms the failure for the threads that runs start while it lives.
class RunThreadsOutOfMemory {
public:
    RunThreadsOutOfMemory()
        : previous_(replace_thread_starter([this](ThreadBody body) -> IoResult<Thread> {
              const bool started_by_a_run = std::this_thread::get_id() != test_thread_;
              return previous_([started_by_a_run, body = std::move(body)](StopToken stop) {
                  out_of_memory_here = started_by_a_run;
                  body(std::move(stop));
              });
          })) {
        armed = true;
    }
    ~RunThreadsOutOfMemory() {
        armed = false;
        replace_thread_starter(std::move(previous_));
    }
    RunThreadsOutOfMemory(const RunThreadsOutOfMemory&) = delete;
    RunThreadsOutOfMemory& operator=(const RunThreadsOutOfMemory&) = delete;

private:
    const std::thread::id test_thread_ = std::this_thread::get_id();
    ThreadStarter previous_;
};

const QString OUT_OF_MEMORY = QString::fromStdString(os_error(out_of_memory_code()).text());

class ThreadFailures : public AppFixture {
protected:
    void make_certified_game() {
        for (int i = 0; i < 200; ++i) dir.write("data/file" + std::to_string(i) + ".pak", std::string(100, 'x'));
        open_folder(dir.path());
        ASSERT_TRUE(main_action_and_wait());
        ASSERT_TRUE(window().get_has_baseline());
    }
};

// The verify's baseline reader runs out of memory: the window shows the
// failed verify with the cause, and the next verify runs as usual.
TEST_F(ThreadFailures, AVerifyWhoseThreadsRunOutOfMemoryFailsWithTheCause) {
    make_certified_game();
    {
        RunThreadsOutOfMemory failing;
        ASSERT_TRUE(main_action_and_wait());
    }
    EXPECT_EQ(window().get_status_text(), "Verification error: " + OUT_OF_MEMORY);
    EXPECT_EQ(window().get_status_kind(), 2);
    EXPECT_EQ(window().get_result_kind(), 3);
    ASSERT_TRUE(main_action_and_wait());
    EXPECT_EQ(window().get_result_title(), "PASS — All files clean");
}

// An update whose threads run out of memory ends with the cause and leaves
// the baseline as it was.
TEST_F(ThreadFailures, AnUpdateWhoseThreadsRunOutOfMemoryWritesNothing) {
    make_certified_game();
    dir.write("data/new.pak", "new");
    const auto before = read_bytes(dir.path() / ".qvantis");
    OperationRequest request;
    request.folder = dir.path();
    request.mode = OperationMode::Update;
    test::RecordingSink sink;
    OperationOutcome outcome;
    {
        RunThreadsOutOfMemory failing;
        Thread run([&] { outcome = perform_folder_operation(request, sink); });  // a run's own thread
    }
    const auto* updated = std::get_if<Updated>(&outcome);
    ASSERT_NE(updated, nullptr);
    ASSERT_FALSE(updated->result);
    EXPECT_EQ(QString::fromStdString(updated->result.error().text()), OUT_OF_MEMORY);
    EXPECT_EQ(read_bytes(dir.path() / ".qvantis"), before);
}

}  // namespace
}  // namespace qv
