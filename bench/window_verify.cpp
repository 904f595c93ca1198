/*
 * Times a verify of one folder two ways and keeps the fastest run of each: first straight through
 * the worker routine with progress dropped, then through a live offscreen window whose main action
 * starts the run. The worker phase runs first and any failed run there returns before a window is
 * built. The window phase installs the handlers and shows the folder before the window is shown,
 * then, for each run, spins the application's event loop until the window leaves its busy state. A
 * run counts only if the window's result kind is Pass.
 */
#include "window_verify.h"

#include "offscreen_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>
#include <limits>
#include <variant>

#include "src/app_state.h"
#include "src/folder_selection.h"
#include "src/handlers.h"
#include "src/operations.h"
#include "src/worker.h"

namespace {

struct QuietSink : qv::ProgressSink {
    void post_tick(qv::ProgressTick) override {}
    void post_counts(qv::ProgressCounts) override {}
};

}  // namespace

WorkerTimes time_worker_verify(const std::filesystem::path& folder, int runs) {
    WorkerTimes out;
    // Both fields start at infinity so the first std::min keeps the first run; with `runs` at 0
    // they stay infinity.
    out.worker_seconds = std::numeric_limits<double>::infinity();
    out.window_seconds = std::numeric_limits<double>::infinity();

    for (int i = 0; i < runs; ++i) {
        QuietSink sink;
        qv::OperationRequest request;
        request.folder = folder;
        request.mode = qv::OperationMode::Verify;
        const auto start = std::chrono::steady_clock::now();
        auto outcome = qv::perform_folder_operation(request, sink);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto* verified = std::get_if<qv::Verified>(&outcome);
        if (!verified || !verified->result) {
            // An outcome that is not a Verify result has no error of its own, so a fixed text
            // stands in.
            out.error = verified ? verified->result.error().text() : "the run did not verify";
            return out;
        }
        out.worker_seconds = std::min(out.worker_seconds, s);
    }

    OffscreenApp offscreen("qv_bench");
    QApplication& app = offscreen.app();
    QQmlEngine engine;
    auto window = qv::AppWindow::create(engine);
    if (!window) {
        out.error = (*window ? QString() : window.error()).toStdString();
        return out;
    }
    auto state = std::make_shared<qv::AppState>();
    qv::install_handlers(**window, state);
    const QString folder_text = qv::text_from_path(folder);
    qv::apply_game_folder(**window, folder_text);
    (*window)->show();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        (*window)->raise_main_action();
        // The run ends when its outcome has been applied, which takes the window
        // out of its busy state; frames the window draws afterwards do not count.
        const auto done = QObject::connect((*window)->root(), SIGNAL(busyChanged()), &app, SLOT(quit()));
        qint64 ended = 0;
        // busyChanged fires on entering busy as well as leaving it, so quit can end exec while the
        // run is still busy; the loop re-enters exec until busy is false, e.g. the first signal
        // finds busy true and the second stops the timer.
        while (ended == 0) {
            app.exec();
            if (!(*window)->get_busy()) ended = timer.nsecsElapsed();
        }
        // Without this, each run would add another connection to quit.
        QObject::disconnect(done);
        // Nanoseconds to seconds: 250000000 ns gives 0.25 s.
        const double s = static_cast<double>(ended) / 1e9;
        if ((*window)->get_result_kind() != static_cast<int>(qv::ResultKind::Pass)) {
            out.error = "window verify: " + (*window)->get_result_title().toStdString() + " " +
                        (*window)->get_status_text().toStdString();
            return out;
        }
        out.window_seconds = std::min(out.window_seconds, s);
    }
    return out;
}
