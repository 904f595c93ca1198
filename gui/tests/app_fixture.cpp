/*
 * Test helpers for the controller tests: it reads baseline files and folder listings, reads the
 * clipboard, provides a clock that moves on every reading, records progress, holds back threads
 * and sets up the window fixture. HeldThreads swaps the process-wide thread starter for one of its
 * own while it lives. Each thread started on the UI thread blocks on a shared mutex and condition
 * variable until `run_all` raises `released_` past that thread's start index, or until its stop
 * token fires. AppFixture builds a window harness and a fresh AppState that reads the fixture's
 * clock, then installs the handlers with a picker that counts its calls.
 */
#include "app_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QClipboard>
#include <QGuiApplication>
#endif
#include <QTest>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/manifest.h"
#include "platform/utf8_path.h"
#include "refused_threads.h"
#include "src/folder_selection.h"

namespace qv::test {

// Reads the file as raw binary bytes, with no text-mode translation.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Manifest read_baseline(const std::filesystem::path& folder) {
    const auto bytes = read_bytes(folder / ".qvantis");
    auto manifest = manifest_from_bytes(bytes);
    // A decode failure is recorded with the decoder's text, and an empty Manifest lets the test
    // continue.
    EXPECT_TRUE(manifest.has_value()) << (manifest ? "" : manifest.error().text());
    return manifest.value_or(Manifest{});
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(utf8_from_path(entry.path().filename()));
    // Sorted, so the tests do not depend on the order in which the directory is iterated.
    std::sort(names.begin(), names.end());
    return names;
}

QString system_clipboard_text() {
#ifdef _WIN32
    QString text;
    // If the clipboard cannot be opened, the text is empty.
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = QString::fromWCharArray(units);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
#else
    return QGuiApplication::clipboard()->text();
#endif
}

ClockReader SteppingClock::reader() {
    // Every reader from one clock shares `now_`, and each call advances it before returning. With
    // a 10 ms step, the readings are 10, 20, 30 ms past the epoch.
    return [now = now_, step = step_] { return *now += step; };
}

void RecordingSink::post_tick(ProgressTick tick) {
    ticks.push_back(tick);
    // The message is stored before `on_post` runs, so the callback already sees it in the vector.
    if (on_post) on_post(tick.done, tick.total);
}

void RecordingSink::post_counts(ProgressCounts message) {
    counts.push_back(message);
    if (on_post) on_post(message.done, message.total);
}

HeldThreads::HeldThreads() {
    previous_ = replace_thread_starter([this](ThreadBody body) -> IoResult<Thread> {
        // A run starts its own threads on its thread: those go on at once.
        if (std::this_thread::get_id() != ui_thread_) return previous_(std::move(body));
        // A refused start is never counted, so it never shows in `held()`.
        if (refuse_) return std::unexpected(refused_thread_error());
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            // Indices follow the start order, which lets `run_all` release threads as a prefix by
            // comparing with `released_`.
            index = started_++;
        }
        return Thread([this, index, body = std::move(body)](StopToken stop) {
            {
                std::unique_lock lock(mutex_);
                // The wait wakes every 10 ms to check the stop token, because a stop request does
                // not notify `changed_`.
                while (!changed_.wait_for(lock, std::chrono::milliseconds(10),
                                          [&] { return released_ > index || stop.stop_requested(); })) {
                }
            }
            // The body runs with no lock held, so several released threads can work at once.
            body(stop);
            std::lock_guard lock(mutex_);
            ++finished_;
            // Wakes `run_all`, which waits until `finished_` matches `released_`.
            changed_.notify_all();
        });
    });
}

HeldThreads::~HeldThreads() {
    // Runs everything before the old starter is restored, so no held thread is left waiting on
    // this object.
    run_all();
    replace_thread_starter(std::move(previous_));
}

std::size_t HeldThreads::held() const {
    std::lock_guard lock(mutex_);
    // A thread that its token let go still counts here until `run_all` releases it.
    return started_ - released_;
}

void HeldThreads::run_all() {
    std::unique_lock lock(mutex_);
    // Releases every thread started so far. The wait then gives up the lock until each of them has
    // finished its body.
    released_ = started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return finished_ == released_; });
}

void HeldThreads::refuse_all() { refuse_ = true; }

void AppFixture::SetUp() { start_window(); }

void AppFixture::start_window() {
    // The old window is destroyed before the new one is built.
    harness_.reset();  // one window at a time, as in the program
    harness_ = std::make_unique<WindowHarness>();
    state_ = std::make_shared<AppState>();
    // A new state still reads any clock set earlier by `use_clock`.
    state_->clock = clock_;
    ASSERT_TRUE(harness_->error().isEmpty()) << harness_->error().toStdString();
    ControllerOptions options;
    options.pick_folder = [this] {
        ++picker_calls;
        return picked;
    };
    installed_ = install_handlers(window(), state_, std::move(options));
}

void AppFixture::use_clock(std::function<std::chrono::steady_clock::time_point()> clock) {
    clock_ = std::move(clock);
    // Set on the member too, so windows made later by `start_window` get the same clock.
    state_->clock = clock_;
}

void AppFixture::open_folder(const std::filesystem::path& folder) {
    apply_game_folder(window(), text_from_path(folder));
}

bool AppFixture::wait_idle() {
    // Gives up after 60 s and returns false.
    return QTest::qWaitFor([this] { return !window().get_busy(); }, 60000);
}

bool AppFixture::main_action_and_wait() {
    window().raise_main_action();
    return wait_idle();
}

}  // namespace qv::test
