#pragma once
// Per-file work done ahead of the routine that consumes it, on a few threads,
// with the results handed over strictly in list order.
//
// The consumer sees exactly what a loop calling `job(0)`, `job(1)`, ... would
// see; only the waiting is shorter. Look-ahead is bounded in files and in bytes,
// so memory and read-ahead stay flat however large the folder is. With one
// thread no thread is started at all: each job runs inside `take`, on the
// consumer's thread, at the moment a plain loop would run it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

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
std::size_t cores_available();
// Whether the block device `device` (a stat st_dev) reports itself rotational
// under `sys_root`; false when it cannot tell (network and memory file systems).
bool is_rotational(dev_t device, const std::filesystem::path& sys_root = "/sys");

template <class Result>
class OrderedWork {
public:
    // Called on a pool thread (or, with one thread, inside `take`); must be safe
    // to run for different indices at once. `stop` is requested when the pool
    // is destroyed: a long job polls it and returns early with any result.
    using Job = std::function<Result(std::size_t index, std::stop_token stop)>;
    // Bytes job `index` will read; counted against the byte limit.
    using Cost = std::function<std::uint64_t(std::size_t index)>;

    OrderedWork(std::size_t count, std::size_t threads, Job job, Cost cost, ReadAheadLimits limits = {})
        : count_(count), job_(std::move(job)), cost_(std::move(cost)), limits_(limits) {
        if (limits_.files == 0) limits_.files = 1;
        if (threads <= 1 || count <= 1) return;  // inline: no thread
        slots_.resize(std::min(limits_.files, count));
        const std::size_t started = std::min(threads, count);
        threads_.reserve(started);
        for (std::size_t t = 0; t < started; ++t) threads_.emplace_back([this] { run(); });
    }

    // Stops the jobs in progress and waits for every thread: none outlives the pool.
    ~OrderedWork() {
        stop_.request_stop();
        for (auto& t : threads_) t.join();
    }

    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    std::size_t size() const { return count_; }

    // The result of the next job in list order, waiting for it when needed.
    // Empty when `stop` was requested before the result was at hand (a result
    // that was being computed is then dropped); also after the last one.
    std::optional<Result> take(std::stop_token stop = {}) {
        if (threads_.empty()) {
            if (taken_ >= count_ || stop.stop_requested()) return std::nullopt;
            Result result = job_(taken_++, stop);
            if (stop.stop_requested()) return std::nullopt;
            return result;
        }
        std::unique_lock lock(mutex_);
        if (taken_ >= count_) return std::nullopt;
        Slot& slot = slots_[taken_ % slots_.size()];
        consumer_waiting_ = true;
        done_.wait(lock, stop, [&] { return slot.result.has_value(); });
        consumer_waiting_ = false;
        if (!slot.result) return std::nullopt;
        std::optional<Result> result = std::exchange(slot.result, std::nullopt);
        in_flight_bytes_ -= slot.cost;
        ++taken_;
        if (idle_ > 0) wake_.notify_all();
        return result;
    }

private:
    struct Slot {
        std::optional<Result> result;
        std::uint64_t cost = 0;
    };

    // Whether the next job fits the look-ahead window; called under the lock.
    bool may_start() {
        if (next_ >= count_ || next_ - taken_ >= slots_.size()) return false;
        if (!next_cost_) next_cost_ = cost_(next_);
        return in_flight_bytes_ == 0 || in_flight_bytes_ + *next_cost_ <= limits_.bytes;
    }

    void run() {
        const std::stop_token stop = stop_.get_token();
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, stop, [&] { return next_ >= count_ || may_start(); });
            --idle_;
            if (stop.stop_requested() || next_ >= count_) return;
            const std::size_t index = next_++;
            const std::uint64_t cost = *std::exchange(next_cost_, std::nullopt);
            in_flight_bytes_ += cost;
            lock.unlock();
            Result result = job_(index, stop);
            lock.lock();
            Slot& slot = slots_[index % slots_.size()];
            slot.result.emplace(std::move(result));
            slot.cost = cost;
            if (consumer_waiting_ && index == taken_) done_.notify_one();
        }
    }

    const std::size_t count_;
    Job job_;
    Cost cost_;
    ReadAheadLimits limits_;

    std::mutex mutex_;  // guards everything below but stop_ and threads_
    std::condition_variable_any wake_;  // pool threads: the window moved
    std::condition_variable_any done_;  // consumer: its result arrived
    std::vector<Slot> slots_;           // ring of results; job i in slot i % size
    std::size_t next_ = 0;              // next job to start
    std::size_t taken_ = 0;             // next job to hand over
    std::optional<std::uint64_t> next_cost_;
    std::uint64_t in_flight_bytes_ = 0;  // cost of started jobs not yet taken
    std::size_t idle_ = 0;
    bool consumer_waiting_ = false;

    std::stop_source stop_;
    std::vector<std::thread> threads_;
};

}  // namespace qv
