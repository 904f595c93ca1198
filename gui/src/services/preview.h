#pragma once
// The Update Baseline preview: before a folder is re-certified, a size-only
// comparison with its baseline fills the dialog's counts. When nothing was
// added, resized or lost, the dialog closes and a verify runs instead.
#include <QString>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/compare.h"
#include "core/stop.h"
#include "src/app_state.h"

namespace qv {

// The comparison or the error text to show.
using CompareResult = std::expected<BaselineDiff, std::string>;

// Up to three paths joined by ", ", then ", and {} more" for the rest.
QString critical_examples(const std::vector<std::string>& missing_critical);

// Handler of `prepare_update_baseline`: opens the dialog loading and starts the comparison.
void on_prepare_update_baseline(AppWindow& window, const std::shared_ptr<AppState>& state);

// Body of the preview's worker thread; posts `apply_compare_result`, unless
// `stop` (the window closing) ended the comparison early.
void compare_with_baseline(const std::filesystem::path& folder, const QString& folder_text, const WeakWindow& ui,
                           const std::shared_ptr<AppState>& state, const StopToken& stop = {});

// UI thread. `folder_text` is the folder the preview was started for.
void apply_compare_result(const QString& folder_text, const CompareResult& result, const WeakWindow& ui,
                          const std::shared_ptr<AppState>& state);

// Handler of `close_update_baseline`: ignored while the comparison runs.
void on_close_update_baseline(AppWindow& window);

}  // namespace qv
