#include "core/ordered_work.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/system.h"
#include "refused_threads.h"
#include "support.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// Jobs that finish out of order: later indices are often quicker.
std::string scrambled(std::size_t index, StopToken) {
    std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 13 * 50));
    return "r" + std::to_string(index);
}

std::uint64_t unit_cost(std::size_t) { return 1; }

TEST(OrderedWork, HandsResultsOverInListOrderWhateverFinishesFirst) {
    struct Case {
        std::size_t count, threads;
        ReadAheadLimits limits;
    };
    const Case cases[] = {
        {0, 4, {}},    {1, 4, {}},    {300, 1, {}},          {300, 2, {}},
        {300, 8, {}},  {300, 8, {3, 1ull << 40}},             {300, 8, {256, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " jobs, " << c.threads << " threads, look-ahead "
                                        << c.limits.files << " files " << c.limits.bytes << " bytes");
        OrderedWork<std::string> work(c.count, c.threads, scrambled, unit_cost, c.limits);
        for (std::size_t i = 0; i < c.count; ++i) {
            auto result = work.take();
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, "r" + std::to_string(i));
        }
        EXPECT_FALSE(work.take().has_value());
    }
}

// Threads the system refuses are fewer threads, not a failure: every result
// still comes, in order, whether the pool got some of its threads or none,
// and a pool left half taken still stops and joins what it started.
TEST(OrderedWork, GoesOnWithTheThreadsTheSystemGives) {
    for (const std::size_t allowed : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << allowed << " threads allowed");
        test::ThreadsRefusedAfter refused(allowed);
        {
            OrderedWork<std::string> work(300, 8, scrambled, unit_cost);
            for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(work.take(), "r" + std::to_string(i));
            EXPECT_FALSE(work.take().has_value());
        }
        {
            OrderedWork<std::string> abandoned(300, 8, scrambled, unit_cost);
            ASSERT_EQ(abandoned.take(), "r0");
        }
    }
}

TEST(OrderedWork, OneThreadRunsEachJobInsideTakeOnTheCallersThread) {
    const auto caller = std::this_thread::get_id();
    std::vector<std::size_t> started;
    std::size_t taken = 0;
    OrderedWork<int> work(
        3, 1,
        [&](std::size_t i, StopToken) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(i, taken);  // not before the consumer asks for it
            started.push_back(i);
            return static_cast<int>(i);
        },
        unit_cost);
    EXPECT_TRUE(started.empty());
    for (; taken < 3; ++taken) EXPECT_EQ(work.take(), static_cast<int>(taken));
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
}

// Records how far ahead of the consumer the pool got, in jobs and in cost.
struct AheadProbe {
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> max_files_ahead{0};
    std::atomic<std::uint64_t> in_flight{0};
    std::atomic<std::uint64_t> max_bytes{0};

    template <class T>
    static void raise(std::atomic<T>& to, T value) {
        for (T seen = to.load(); value > seen && !to.compare_exchange_weak(seen, value);) {
        }
    }
};

TEST(OrderedWork, LookAheadStaysWithinItsFileAndByteLimits) {
    struct Case {
        ReadAheadLimits limits;
        std::uint64_t cost;
        std::size_t max_files;
        std::uint64_t max_bytes;
    };
    const Case cases[] = {
        {{5, 1ull << 40}, 1, 5, 5},
        {{100, 10}, 3, 3, 9},    // bytes bind first
        {{100, 10}, 50, 1, 50},  // a job over the byte limit runs alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limits.files << " files, " << c.limits.bytes << " bytes, cost " << c.cost);
        AheadProbe probe;
        const std::size_t count = 200;
        OrderedWork<std::size_t> work(
            count, 8,
            [&](std::size_t i, StopToken) {
                AheadProbe::raise(probe.max_files_ahead, i + 1 - probe.taken.load());
                AheadProbe::raise(probe.max_bytes, probe.in_flight += c.cost);
                return i;
            },
            [&](std::size_t) { return c.cost; }, c.limits);
        for (std::size_t i = 0; i < count; ++i) {
            std::this_thread::sleep_for(20us);  // a slow consumer lets the pool run ahead
            ASSERT_EQ(work.take(), i);
            probe.in_flight -= c.cost;
            ++probe.taken;
        }
        // The pool may start the next job as soon as `take` hands a result
        // over, just before the probe counts it as taken: one job of slack.
        EXPECT_LE(probe.max_files_ahead.load(), c.max_files + 1);
        EXPECT_LE(probe.max_bytes.load(), c.max_bytes + c.cost);
    }
}

// A job that would run for a minute unless stopped, like hashing a huge file
// that checks for a stop between chunks.
struct Endless {
    std::atomic<int> running{0};
    std::atomic<int> stopped{0};
    std::atomic<int> started{0};

    int operator()(std::size_t, StopToken stop) {
        ++started;
        ++running;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!stop.stop_requested() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        if (stop.stop_requested()) ++stopped;
        --running;
        return 0;
    }
};

TEST(OrderedWork, DestroyingThePoolStopsRunningJobsAndJoinsEveryThread) {
    Endless endless;
    {
        // Four threads: three in the pool and the consumer, which takes nothing here.
        OrderedWork<int> work(
            100, 4, [&](std::size_t i, StopToken stop) { return endless(i, stop); }, unit_cost);
        while (endless.started.load() < 3) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(endless.running.load(), 0);  // no job outlives the pool
    EXPECT_EQ(endless.stopped.load(), 3);
    EXPECT_EQ(endless.started.load(), 3);  // and none starts after it
}

TEST(OrderedWork, TakeGivesUpWhenItsStopIsRequested) {
    for (std::size_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Endless endless;
        OrderedWork<int> work(
            10, threads, [&](std::size_t i, StopToken stop) { return endless(i, stop); }, unit_cost);
        StopSource cancel;
        Thread canceller([&] {
            while (endless.started.load() == 0) std::this_thread::sleep_for(1ms);
            cancel.request_stop();
        });
        EXPECT_FALSE(work.take(cancel.get_token()).has_value());
    }
}

// Inline (one thread) and threaded pools alike: a take that its stop ends
// empty takes nothing, and the next take hands over that same index, its job
// run again where the stop cut it short, then every later one in order.
TEST(OrderedWork, ATakeItsStopEndsTakesNothing) {
    struct Case {
        std::size_t threads;
        bool stopped_before;  // the stop comes before the take, or while a job of the take runs
    };
    const Case cases[] = {{1, true}, {1, false}, {2, true}, {2, false}, {4, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, stopped "
                                        << (c.stopped_before ? "before the take" : "during it"));
        const auto consumer = std::this_thread::get_id();
        std::atomic<bool> released{false};
        std::atomic<bool> consumer_job_started{false};
        std::atomic<std::size_t> complete{0};
        constexpr std::size_t COUNT = 100;
        // Until released, a job holds on until its own stop: a pool thread's
        // until the pool ends, the consumer's until the take's stop.
        OrderedWork<std::size_t> work(
            COUNT, c.threads,
            [&](std::size_t i, StopToken stop) -> std::size_t {
                if (std::this_thread::get_id() == consumer) consumer_job_started = true;
                const auto until = std::chrono::steady_clock::now() + 60s;
                while (!released && !stop.stop_requested() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(1ms);
                if (!released) return COUNT;  // cut short: no true result
                ++complete;
                return i;
            },
            unit_cost);
        StopSource cancel;
        Thread canceller;
        if (c.stopped_before) {
            cancel.request_stop();
        } else {
            canceller = Thread([&] {
                while (!consumer_job_started) std::this_thread::sleep_for(1ms);
                cancel.request_stop();
            });
        }
        EXPECT_EQ(work.take(cancel.get_token()), std::nullopt);
        if (canceller.joinable()) canceller.join();
        released = true;
        for (std::size_t i = 0; i < COUNT; ++i) ASSERT_EQ(work.take(), i);
        EXPECT_EQ(work.take(), std::nullopt);
    }
}

// A job that throws, on a pool thread or on the consumer's, throws out of the
// take of its index on the consumer's thread, after every earlier result; the
// pool then hands over nothing more, and stops and joins its threads.
TEST(OrderedWork, AJobsExceptionComesOutOfTheTakeOfItsIndex) {
    for (const std::size_t threads : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        constexpr std::size_t FIRST_THROWING = 40;
        std::atomic<std::size_t> thrown_off_the_consumer{0};
        const auto consumer = std::this_thread::get_id();
        {
            OrderedWork<std::string> work(
                300, threads,
                [&](std::size_t i, StopToken stop) {
                    const bool on_consumer = std::this_thread::get_id() == consumer;
                    if (i >= FIRST_THROWING) {
                        if (!on_consumer) ++thrown_off_the_consumer;
                        throw std::runtime_error("job " + std::to_string(i));
                    }
                    // The consumer's jobs wait for a pool thread to throw, so
                    // that one does however the machine schedules them.
                    const auto until = std::chrono::steady_clock::now() + 60s;
                    while (on_consumer && threads > 1 && thrown_off_the_consumer == 0 &&
                           std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(1ms);
                    return scrambled(i, stop);
                },
                unit_cost);
            for (std::size_t i = 0; i < FIRST_THROWING; ++i) ASSERT_EQ(work.take(), "r" + std::to_string(i));
            try {
                (void)work.take();
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "job 40");
            }
            EXPECT_EQ(work.take(), std::nullopt);
        }
        if (threads > 1) {
            EXPECT_GT(thrown_off_the_consumer.load(), 0u) << "no job threw on a pool thread";
        }
    }
}

TEST(OrderedWork, TheConsumerRunsJobsWhileItWaits) {
    // One pool thread and the consumer. Job 0, on the pool thread, holds on
    // until the consumer has run a job: a consumer that only waited would leave
    // it holding until the bound, which no busy machine reaches.
    const auto consumer = std::this_thread::get_id();
    std::vector<std::thread::id> ran(50);
    std::atomic<bool> consumer_ran{false};
    OrderedWork<std::size_t> work(
        ran.size(), 2,
        [&](std::size_t i, StopToken) {
            const bool on_consumer = std::this_thread::get_id() == consumer;
            if (on_consumer) consumer_ran = true;
            if (i == 0 && !on_consumer) {
                const auto until = std::chrono::steady_clock::now() + 60s;
                while (!consumer_ran && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            }
            ran[i] = std::this_thread::get_id();
            return i;
        },
        unit_cost);
    for (std::size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(work.take(), i);
    EXPECT_TRUE(consumer_ran.load());
    EXPECT_NE(std::count(ran.begin(), ran.end(), consumer), 0);
}

TEST(OrderedWork, WorkAfterAnAbandonedResultIsNotStartedBeyondTheWindow) {
    std::atomic<std::size_t> started{0};
    {
        OrderedWork<std::size_t> work(
            10000, 4,
            [&](std::size_t i, StopToken) {
                ++started;
                return i;
            },
            unit_cost, {16, 1ull << 40});
        ASSERT_EQ(work.take(), 0u);
        ASSERT_EQ(work.take(), 1u);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LE(started.load(), 2u + 16u);
}

#ifdef __linux__
// A reading thread's own descriptor table must not keep a pipe open: a program
// started meanwhile reports its exec through one, read until its end.
TEST(ReadingThread, KeepsNoCopyOfAPipeAndStillReachesOpenFolders) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int folder = open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::atomic<bool> own_table{false};
    std::atomic<bool> folder_usable{false};
    Countdown started(1);
    Countdown release(1);
    Thread reader([&] {
        own_table = os::begin_reading_thread();
        struct stat st {};
        folder_usable = fstat(folder, &st) == 0 && S_ISDIR(st.st_mode);
        started.count_down();
        release.wait();
    });
    started.wait();
    close(ends[1]);
    pollfd end_of_pipe{ends[0], POLLIN, 0};
    const int ready = poll(&end_of_pipe, 1, 2000);
    release.count_down();
    close(ends[0]);
    close(folder);
    if (!own_table) GTEST_SKIP() << "no table of its own here";
    EXPECT_EQ(ready, 1) << "the pipe stayed open while the reading thread lived";
    EXPECT_TRUE(folder_usable);
}
#endif

TEST(HashingThreads, FollowTheCpuAffinity) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t pinned = os::cores_available();
    const std::size_t threads = hashing_threads(std::filesystem::temp_directory_path());
    ::sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(threads, 1u);
    EXPECT_EQ(os::cores_available(), static_cast<std::size_t>(CPU_COUNT(&saved)));
    EXPECT_LE(hashing_threads(std::filesystem::temp_directory_path()), MAX_HASHING_THREADS);
}

TEST(HashingThreads, SmallWorkStaysOnOneThread) {
    constexpr std::uint64_t files_per_thread = BYTES_PER_HASHING_THREAD / BYTES_PER_FILE_OPENED;
    struct Case {
        std::size_t available;
        std::uint64_t bytes;
        std::uint64_t files;
        std::size_t threads;
    };
    const Case cases[] = {
        {8, 0, 0, 1},
        {8, BYTES_PER_HASHING_THREAD - 1, 0, 1},
        {8, 3 * BYTES_PER_HASHING_THREAD, 0, 3},
        {8, 100 * BYTES_PER_HASHING_THREAD, 0, 8},
        {1, 100 * BYTES_PER_HASHING_THREAD, 0, 1},
        {0, 100 * BYTES_PER_HASHING_THREAD, 0, 1},
        // Many small files are worth threads by their count.
        {8, 0, files_per_thread - 1, 1},
        {8, 0, 3 * files_per_thread, 3},
        {8, BYTES_PER_HASHING_THREAD, 2 * files_per_thread, 3},
        {8, 0, 100 * files_per_thread, 8},
        {1, 0, 100 * files_per_thread, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threads_for_work(c.available, c.bytes, c.files), c.threads)
            << c.available << " cores, " << c.bytes << " bytes, " << c.files << " files";
}

TEST(HashingThreads, RotationalFlagOfTheDiskOrOfThePartitionsDisk) {
    test::TempDir sys;
    const auto flag = [&](const std::string& dir, const char* value) {
        std::filesystem::create_directories(sys.path() / dir / "queue");
        std::ofstream(sys.path() / dir / "queue/rotational") << value << "\n";
    };
    flag("devices/sda", "1");
    std::filesystem::create_directories(sys.path() / "devices/sda/sda1");
    flag("devices/nvme0n1", "0");
    std::filesystem::create_directories(sys.path() / "dev/block");
    std::filesystem::create_directory_symlink("../../devices/sda", sys.path() / "dev/block/8:0");
    std::filesystem::create_directory_symlink("../../devices/sda/sda1", sys.path() / "dev/block/8:1");
    std::filesystem::create_directory_symlink("../../devices/nvme0n1", sys.path() / "dev/block/259:0");

    EXPECT_TRUE(os::is_rotational(makedev(8, 0), sys.path()));
    EXPECT_TRUE(os::is_rotational(makedev(8, 1), sys.path()));
    EXPECT_FALSE(os::is_rotational(makedev(259, 0), sys.path()));
    EXPECT_FALSE(os::is_rotational(makedev(0, 42), sys.path()));  // tmpfs, overlay: no block device
}

}  // namespace
}  // namespace qv
