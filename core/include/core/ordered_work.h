#pragma once
// Per-file work done ahead of the routine that consumes it, on a few threads,
// with the results handed over strictly in list order.
//
// The consumer sees exactly what a loop calling `job(0)`, `job(1)`, ... would
// see, with one thread or several; only the waiting is shorter. A job that
// throws, on whichever thread, throws out of the take of its index on the
// consumer's thread, and the pool hands over nothing more. A take that its
// stop ends empty takes nothing: the next take hands over that same index,
// running its job again if the stop cut it short, as a loop stopped there and
// resumed would. Look-ahead is bounded in files and in bytes,
// so memory and read-ahead stay flat however large the folder is. The consumer
// is one of the threads: while its next result is not ready it runs jobs ahead
// itself. With one thread no thread is started at all: each job runs inside
// `take`, on the consumer's thread, at the moment a plain loop would run it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/threads.h"

namespace qv {

struct ReadAheadLimits {
    std::size_t files = 256;               // results done or in progress ahead of the consumer
    std::uint64_t bytes = 256ull << 20;    // their summed cost; one job larger than this still runs alone
};

// Hashing threads for a folder: the cores this process may run on (its CPU
// affinity), at most MAX_HASHING_THREADS, and one on a rotational disk, where
// seeking between files costs more than reading them in order.
inline constexpr std::size_t MAX_HASHING_THREADS = 16;
std::size_t hashing_threads(const std::filesystem::path& folder);
// Starting a thread costs about as much as reading this many bytes from the
// page cache (a millisecond), so one is started for every this many bytes to
// read; a run with less work reads on its own thread.
inline constexpr std::uint64_t BYTES_PER_HASHING_THREAD = 4ull << 20;
// Opening, reading and closing a file costs about as much as reading this many
// more bytes from the page cache, so thousands of small files are worth
// several threads even though their bytes alone are not.
inline constexpr std::uint64_t BYTES_PER_FILE_OPENED = 16ull << 10;
// Of `available` threads, the ones worth starting for `bytes` of reading from
// `files` opened; at least 1.
std::size_t threads_for_work(std::size_t available, std::uint64_t bytes, std::uint64_t files = 0);

namespace detail {
// A reading thread running `run`: it first takes a descriptor table of its own
// where the system offers one (see OrderedWork::Job).
IoResult<Thread> start_reading_thread(std::function<void()> run);
}  // namespace detail

template <class Result>
class OrderedWork {
public:
    // Called on a pool thread (or, with one thread, inside `take`); must be safe
    // to run for different indices at once. A pool thread may have a
    // descriptor table of its own that holds only the standard streams and the
    // folders open when the pool was made: a job opens what it reads itself and
    // touches no other descriptor, none that a library opened and cached
    // either. `stop` is requested when the pool is destroyed: a long job polls
    // it and returns early with any result.
    using Job = std::function<Result(std::size_t index, StopToken stop)>;
    // Bytes job `index` will read; counted against the byte limit. Called on
    // any thread, possibly more than once per job: keep it cheap and pure.
    using Cost = std::function<std::uint64_t(std::size_t index)>;

    OrderedWork(std::size_t count, std::size_t threads, Job job, Cost cost, ReadAheadLimits limits = {})
        : count_(count), job_(std::move(job)), cost_(std::move(cost)), limits_(limits) {
        if (limits_.files == 0) limits_.files = 1;
        if (threads <= 1 || count <= 1) return;  // inline: no thread
        slot_count_ = std::min(limits_.files, count);
        slots_ = std::make_unique<Slot[]>(slot_count_);
        const std::size_t wanted = std::min(threads, count) - 1;  // the consumer is the last one
        threads_.reserve(wanted);
        try {
            // A thread the system refuses is one fewer; with none, jobs run inside `take`.
            for (std::size_t t = 0; t < wanted; ++t) {
                auto thread = detail::start_reading_thread([this] { run(); });
                if (!thread) break;
                threads_.push_back(std::move(*thread));
            }
        } catch (...) {
            stop_and_join();
            throw;
        }
    }

    // Stops the jobs in progress and waits for every thread: none outlives the pool.
    ~OrderedWork() { stop_and_join(); }

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    std::size_t size() const { return count_; }

    // The result of the next job in list order, waiting for it when needed;
    // called from one thread only. Empty, taking nothing, when `stop` was
    // requested before the result was at hand (a result being computed is
    // then dropped); also after the last one and after a job threw.
    std::optional<Result> take(StopToken stop = {}) {
        const std::size_t index = taken_.load();
        if (index >= count_ || failed_ || stop.stop_requested()) return std::nullopt;
        if (threads_.empty()) {
            std::optional<Result> result = run_here(index, stop);
            if (stop.stop_requested()) return std::nullopt;  // cut short: it runs again at the next take
            taken_.store(index + 1);
            return result;
        }
        Slot& slot = slots_[index % slot_count_];
        // Rather than wait, run the next job here. It stops on `stop`, and a
        // result it may have cut short is never handed over.
        while (!slot.ready.load() && !stop.stop_requested()) {
            std::size_t ahead = 0;
            if (claim(ahead) != Claim::Started) break;
            finish(ahead, stop);
            if (stop.stop_requested()) slots_[ahead % slot_count_].cut = true;
        }
        // Small files finish within microseconds: look again a few times
        // before going to sleep, which costs more than the file.
        for (int spin = 0; spin < SPINS && !slot.ready.load(); ++spin) std::this_thread::yield();
        if (!slot.ready.load()) {
            std::unique_lock lock(mutex_);
            consumer_waiting_.store(true);
            qv::wait(done_, lock, stop, [&] { return slot.ready.load(); });
            consumer_waiting_.store(false);
            if (!slot.ready.load()) return std::nullopt;
        }
        if (slot.cut) {
            // Cut short by an earlier take's stop: run again, here, as the loop would.
            if (stop.stop_requested()) return std::nullopt;
            slot.error = nullptr;
            slot.result = run_here(index, stop);
            if (stop.stop_requested()) return std::nullopt;
            slot.cut = false;
        }
        std::optional<Result> result = std::exchange(slot.result, std::nullopt);
        const std::exception_ptr error = std::exchange(slot.error, nullptr);
        slot.ready.store(false);
        in_flight_bytes_ -= slot.cost;
        const std::size_t ahead = next_.load() - (index + 1);
        taken_.store(index + 1);  // the slot is free from here on
        // Idle threads wake once half the window is free, not for every result:
        // with many small files, waking them per file costs more than the files.
        if (idle_.load() > 0 && (ahead <= slot_count_ / 2 || in_flight_bytes_.load() <= limits_.bytes / 2)) {
            std::lock_guard lock(mutex_);
            wake_.notify_all();
        }
        if (error) {
            failed_ = true;
            std::rethrow_exception(error);
        }
        return result;
    }

private:
    static constexpr int SPINS = 64;

    struct Slot {
        std::optional<Result> result;  // written by one pool thread, then read by the consumer
        std::exception_ptr error;      // what the job threw instead, likewise
        std::uint64_t cost = 0;
        std::atomic<bool> ready{false};
        bool cut = false;  // run by the consumer and maybe cut short by a stop; the consumer's alone
    };

    // Job `index` on the consumer's thread; what it throws ends the pool's handing over.
    std::optional<Result> run_here(std::size_t index, const StopToken& stop) {
        try {
            return job_(index, stop);
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    enum class Claim { Started, Wait, Done };

    // Claims the next job if it fits the look-ahead window, without the lock:
    // with many small files a lock per file is what the threads would wait on.
    // The bytes are reserved before the index, so the byte limit holds exactly.
    Claim claim(std::size_t& index) {
        for (;;) {
            std::size_t n = next_.load();
            if (n >= count_) return Claim::Done;
            if (n - taken_.load() >= slot_count_) return Claim::Wait;
            const std::uint64_t cost = cost_(n);
            std::uint64_t held = in_flight_bytes_.load();
            do {
                if (held != 0 && held + cost > limits_.bytes) return Claim::Wait;
            } while (!in_flight_bytes_.compare_exchange_weak(held, held + cost));
            if (next_.compare_exchange_strong(n, n + 1)) {
                slots_[n % slot_count_].cost = cost;
                index = n;
                return Claim::Started;
            }
            in_flight_bytes_ -= cost;  // another thread took it: try the next one
        }
    }

    void stop_and_join() {
        stop_.request_stop();  // ends the jobs in progress
        {
            // Under the mutex, so that no idle thread misses it between its look and its wait.
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        threads_.clear();  // joins them
    }

    void run() {
        const StopToken stop = stop_.get_token();
        while (!stop.stop_requested()) {
            std::size_t index = 0;
            const Claim claimed = claim(index);
            if (claimed == Claim::Done) return;
            if (claimed == Claim::Wait) {
                std::unique_lock lock(mutex_);
                ++idle_;
                wake_.wait(lock, [&] { return stopping_ || next_.load() >= count_ || fits(); });
                --idle_;
                continue;
            }
            finish(index, stop);
        }
    }

    void finish(std::size_t index, const StopToken& stop) {
        Slot& slot = slots_[index % slot_count_];
        // Kept for the take of its index, which throws it on the consumer's
        // thread: thrown out of a pool thread it would end the process.
        try {
            slot.result.emplace(job_(index, stop));
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.ready.store(true);
        if (consumer_waiting_.load()) {
            std::lock_guard lock(mutex_);
            done_.notify_one();
        }
    }

    // Whether the next job would fit the window now.
    bool fits() {
        const std::size_t n = next_.load();
        if (n >= count_ || n - taken_.load() >= slot_count_) return false;
        const std::uint64_t held = in_flight_bytes_.load();
        return held == 0 || held + cost_(n) <= limits_.bytes;
    }

    const std::size_t count_;
    Job job_;
    Cost cost_;
    ReadAheadLimits limits_;

    std::mutex mutex_;               // for the waits only
    std::condition_variable wake_;   // pool threads: the window moved, or the pool stops
    std::condition_variable done_;   // consumer: its result arrived
    bool stopping_ = false;          // under mutex_
    std::unique_ptr<Slot[]> slots_;     // ring of results; job i in slot i % slot_count_
    std::size_t slot_count_ = 0;
    std::atomic<std::size_t> next_{0};               // next job to start
    std::atomic<std::size_t> taken_{0};              // next job to hand over
    std::atomic<std::uint64_t> in_flight_bytes_{0};  // cost of started jobs not yet taken
    std::atomic<std::size_t> idle_{0};
    std::atomic<bool> consumer_waiting_{false};
    bool failed_ = false;  // a job threw out of a take; the consumer's alone

    StopSource stop_;
    std::vector<Thread> threads_;
};

}  // namespace qv
