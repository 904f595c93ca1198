#pragma once
// Shared pieces of the controller tests: a live window with the controller's
// handlers installed, a recording progress sink, a clock that advances on every
// reading, and held worker threads.
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/app_state.h"
#include "src/handlers.h"
#include "src/run_controller.h"
#include "src/worker.h"
#include "support.h"
#include "window_harness.h"

namespace qv::test {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
// Decodes the folder's .qvantis (test fails when it does not decode).
Manifest read_baseline(const std::filesystem::path& folder);
// Names of the entries directly in `folder`.
std::vector<std::string> entries(const std::filesystem::path& folder);
// The text on the clipboard the program's platform writes: Qt's on Linux; on
// Windows the system's, read directly (the tests' offscreen Qt keeps one of its own).
QString system_clipboard_text();

// Each reading is `step` later than the previous one.
class SteppingClock {
public:
    explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}
    ClockReader reader();

private:
    std::chrono::milliseconds step_;
    std::shared_ptr<MonotonicClock::time_point> now_ = std::make_shared<MonotonicClock::time_point>();
};

// Keeps every message; `on_post` runs after each one (done, total).
class RecordingSink : public ProgressSink {
public:
    void post_tick(ProgressTick tick) override;
    void post_counts(ProgressCounts counts) override;

    std::vector<ProgressTick> ticks;
    std::vector<ProgressCounts> counts;
    std::function<void(std::uint64_t done, std::uint64_t total)> on_post;
};

// Threads started on the UI thread while it lives (runs, previews, update
// checks) wait before their work; `run_all` lets the waiting ones go and
// returns once they are done. A stop (the window closing) lets a waiting
// thread go too. Everything is let go when it ends.
class HeldThreads {
public:
    HeldThreads();
    ~HeldThreads();
    std::size_t held() const;
    void run_all();
    void refuse_all();  // later starts fail as if the system had no threads left

private:
    ThreadStarter previous_;
    const std::thread::id ui_thread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t started_ = 0;
    std::size_t released_ = 0;
    std::size_t finished_ = 0;
    bool refuse_ = false;
};

// A window with the controller's handlers; the folder picker answers `picked`.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;

    AppWindow& window() { return harness_->app(); }
    // A new window with the handlers installed, as the program starts (SetUp makes the first).
    void start_window();
    // Applies `folder` as the game folder (as Browse would, without the picker).
    void open_folder(const std::filesystem::path& folder);
    // Pumps events until no run is busy; false on a hang.
    [[nodiscard]] bool wait_idle();
    // Main action, then the run's end.
    [[nodiscard]] bool main_action_and_wait();
    // The clock the handlers read, also in windows started later.
    void use_clock(std::function<std::chrono::steady_clock::time_point()> clock);

    std::unique_ptr<WindowHarness> harness_;
    std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
    InstalledHandlers installed_;
    std::optional<std::filesystem::path> picked;
    int picker_calls = 0;
    std::function<std::chrono::steady_clock::time_point()> clock_ = std::chrono::steady_clock::now;
    TempDir dir;
};

}  // namespace qv::test
