#pragma once
// Dropping a folder, or any file inside one, on the main window makes that
// folder the game folder. The window takes only drags that carry a local file
// or folder and raises `url_dropped` with the first one. Where the platform
// must first prepare the native window, a timer started with the handlers asks
// it to until it is done.
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/drop_preparer.h"
#include "src/app_state.h"

namespace qv {

// What a dropped path stands for: the folder itself, or the folder holding a
// dropped regular file (links followed, the path made canonical first).
// Nothing when it names neither or cannot be examined.
std::optional<QString> folder_for_drop(const std::filesystem::path& dropped);

// Handler of `url_dropped`: the folder change is posted to the UI event loop.
void on_url_dropped(const QString& url, const WeakWindow& ui);

// Handler of a path dropped on the native window: the folder change is posted to the UI event loop.
void on_folder_dropped(const std::filesystem::path& dropped, const WeakWindow& ui);

// Asked at every tick, so that the platform services in place then are used.
using DropPreparerSource = std::function<DropPreparer&()>;

// Starts the repeating timer that asks the platform to prepare the window for
// drops: it stops once the platform is done or at tick DROP_SETUP_MAX_TICKS,
// and it is owned by the window, so no tick comes once the window is gone.
// The result is null once the timer has stopped.
QPointer<QTimer> start_drop_setup(AppWindow& window, DropPreparerSource preparer,
                                  std::chrono::milliseconds interval = std::chrono::milliseconds(DROP_SETUP_INTERVAL_MS));

// UI thread: applies the folder unless an operation runs.
void apply_loaded_folder(const WeakWindow& ui, const QString& folder);

}  // namespace qv
