#pragma once
// Findings of the last verify as the rows of the findings table, filtered by tab.
#include <memory>
#include <vector>

#include "src/app_state.h"
#include "ui/list_models.h"

namespace qv {

FindingRow finding_row(const Finding& finding);
// Any value other than the four tabs keeps every finding.
bool filter_keeps(int filter, FindingKind kind);
// A new model every time; models are never edited in place.
std::shared_ptr<FindingRowModel> build_findings_model(const std::vector<Finding>& findings, int filter);

// Handler of `filter_changed`.
void on_filter_changed(AppWindow& window, AppState& state, int filter);

}  // namespace qv
