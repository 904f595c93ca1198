#pragma once
// Installs one handler on each of the window's 25 callbacks, and right after the
// first starts the drop set-up timer. Every handler holds only a weak window
// handle (plus the shared state it needs) and does nothing off the UI thread or
// once the window is gone; Cancel's holds only the state, and the update
// check's always starts a check.
#include <QPointer>
#include <QTimer>

#include <memory>

#include "src/app_state.h"
#include "src/folder_selection.h"
#include "src/services/update_check.h"

namespace qv {

struct ControllerOptions {
    FolderPicker pick_folder = pick_folder_natively;
};

// Shared records made while installing, for start-up's own use.
struct InstalledHandlers {
    std::shared_ptr<LatestUpdate> latest_update;
    std::shared_ptr<UpdateGeneration> update_generation;
    QPointer<QTimer> drop_setup;  // null once the drop set-up has stopped
};

InstalledHandlers install_handlers(AppWindow& window, const std::shared_ptr<AppState>& state,
                                   ControllerOptions options = {});

}  // namespace qv
