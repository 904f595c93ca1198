// Stops racing waits, many thousands of times. A wake-up lost anywhere shows
// as a hang, which the test's time limit turns into a failure. Each loop runs
// its whole count on a quiet machine and at least its floor on a busy one
// (test::StressRounds). A floor stays above the latest round at which a fault
// planted in the code under test showed, on a busy two-core machine, natively
// and under Wine.
#include "core/stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/ordered_work.h"
#include "core/threads.h"
#include "support.h"

namespace qv {
namespace {

TEST(StopSignal, ReadsAndRunsCallbacksOnceOnTheStoppingThread) {
    StopSource source;
    const StopToken token = source.get_token();
    EXPECT_TRUE(token.stop_possible());
    EXPECT_FALSE(StopToken().stop_possible());
    EXPECT_FALSE(StopSource(NO_STOP_STATE).request_stop());

    int ran = 0;
    std::thread::id ran_on;
    const StopCallback counted(token, [&] {
        ++ran;
        ran_on = std::this_thread::get_id();
    });
    std::optional<StopCallback> removed(std::in_place, token, [&] { ran += 100; });
    removed.reset();  // never runs
    std::optional<StopCallback> ends_itself;
    ends_itself.emplace(token, [&] { ends_itself.reset(); });  // destroyed inside its own run: no wait

    Thread stopper([&] { EXPECT_TRUE(source.request_stop()); });
    stopper.join();
    EXPECT_FALSE(source.request_stop());
    EXPECT_TRUE(token.stop_requested());
    EXPECT_EQ(ran, 1);
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_FALSE(ends_itself.has_value());

    bool at_once = false;
    const StopCallback late(token, [&] { at_once = true; });  // the stop came first: runs here
    EXPECT_TRUE(at_once);
}

// A callback destroyed while it runs on the stopping thread waits for its end.
TEST(StopSignal, DestroyingARunningCallbackWaitsForItsEnd) {
    // Floor: above round 164, the latest at which a destructor that did not
    // wait failed (on a quiet machine; on a busy one, and under Wine, by 26).
    const test::StressRounds rounds(1000, 200);
    for (int round = 0; rounds.more(round); ++round) {
        StopSource source;
        Countdown running(1);
        std::atomic<bool> ended{false};
        std::optional<StopCallback> callback(std::in_place, source.get_token(), [&, round] {
            running.count_down();
            for (int spin = 0; spin < round % 5; ++spin) std::this_thread::yield();
            ended = true;
        });
        Thread stopper([&] { source.request_stop(); });
        running.wait();
        callback.reset();
        EXPECT_TRUE(ended) << "round " << round;
    }
}

// A stop requested at any moment of a wait wakes it; the wait's own
// condition still counts when both come at once. One waiting thread takes a
// fresh stop each round, so that the rounds cost no thread each.
TEST(StopSignal, AStopRacingAWaitAlwaysWakesIt) {
    // Floor: each of the 35 pairs of spins (r % 7) and condition (r % 5)
    // three times. A stop made visible only after its callbacks ran hung a
    // busy machine's run by round 9, by round 89 under Wine.
    const test::StressRounds rounds(20000, 105);
    std::mutex mutex;
    std::condition_variable changed;
    int round = -1;       // the round the waiter is to wait in
    int finished = -1;    // the last round it finished
    bool over = false;    // no round follows
    bool ready = false;   // the wait's own condition, set in some rounds
    StopSource source;
    int woken_by_stop = 0;
    Thread waiter([&] {
        for (int r = 0;; ++r) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return round == r || over; });
            if (round != r) return;
            const StopToken stop = source.get_token();
            if (!qv::wait(changed, lock, stop, [&] { return ready; })) ++woken_by_stop;
            EXPECT_TRUE(ready || stop.stop_requested()) << "round " << r;
            finished = r;
            changed.notify_all();
        }
    });
    for (int r = 0; rounds.more(r); ++r) {
        {
            const std::lock_guard lock(mutex);
            source = StopSource();
            ready = false;
            round = r;
            changed.notify_all();
        }
        for (int spin = 0; spin < r % 7; ++spin) std::this_thread::yield();  // before, at and after the wait begins
        if (r % 5 == 0) {
            const std::lock_guard lock(mutex);
            ready = true;
            changed.notify_all();
        }
        StopSource stopping;
        {
            const std::lock_guard lock(mutex);
            stopping = source;
        }
        stopping.request_stop();  // not under the mutex: its callback takes it
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished == r; });
    }
    {
        const std::lock_guard lock(mutex);
        over = true;
        changed.notify_all();
    }
    waiter.join();
    EXPECT_GT(woken_by_stop, 0);
}

// Two threads hand a turn back and forth through the waits many thousands of
// times: each hand-over is a notify that must not be lost.
TEST(StopSignal, TurnsHandedBackAndForthAllArrive) {
    // No time budget: the whole count is the floor. The same hand-over through
    // std::binary_semaphore of the Windows build's runtime hung under Wine as
    // late as the 9,117th, and 20,000 take a fifth of a second on a busy
    // machine, a few seconds under Wine.
    constexpr int TURNS = 20000;
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0;  // even: the first thread's, odd: the second's
    StopSource never;
    auto play = [&](int parity) {
        for (;;) {
            std::unique_lock lock(mutex);
            qv::wait(changed, lock, never.get_token(), [&] { return turn >= TURNS || turn % 2 == parity; });
            if (turn >= TURNS) return;
            ++turn;
            changed.notify_all();
        }
    };
    Thread second([&] { play(1); });
    play(0);
    second.join();
    EXPECT_EQ(turn, TURNS);
}

TEST(StopSignal, AWaitEndsAtItsDeadline) {
    std::mutex mutex;
    std::condition_variable changed;
    StopSource source;
    std::unique_lock lock(mutex);
    EXPECT_FALSE(qv::wait_until(changed, lock, source.get_token(),
                                std::chrono::steady_clock::now() + std::chrono::milliseconds(20), [] { return false; }));
    EXPECT_TRUE(lock.owns_lock());
}

// The reading pool: a Cancel racing takes whose jobs are still running, and
// the pool's end racing its idle threads, thousands of times over. Jobs past
// the first few stand for large files: each waits for its stop.
TEST(OrderedWorkStops, CancelAndTheEndOfThePoolAlwaysArrive) {
    // Floor: each of the 11 delays of the Cancel four times. A stop made
    // visible only after its callbacks ran hung a busy machine's run by round
    // 21 (by 15 under Wine, where a round there takes over half a second).
    const test::StressRounds rounds(1000, 44);
    std::mutex mutex;
    std::condition_variable changed;
    for (int round = 0; rounds.more(round); ++round) {
        StopSource cancel;
        Countdown two_started(2);
        {
            OrderedWork<std::uint64_t> work(
                64, 4,
                [&](std::size_t index, StopToken stop) -> std::uint64_t {
                    two_started.count_down();
                    if (index >= 3) {
                        std::unique_lock lock(mutex);
                        qv::wait(changed, lock, stop, [] { return false; });
                    }
                    return index;
                },
                [](std::size_t) -> std::uint64_t { return 1; }, ReadAheadLimits{8, 1 << 20});
            Thread canceller([&] {
                two_started.wait();
                for (int spin = 0; spin < round % 11; ++spin) std::this_thread::yield();
                cancel.request_stop();
            });
            for (std::size_t i = 0; i < 64; ++i)
                if (!work.take(cancel.get_token())) break;
            canceller.join();
            // the pool ends here, with jobs waiting and threads idle
        }
    }
    SUCCEED();
}

}  // namespace
}  // namespace qv
