/*
 * Turns verify findings into table rows and rebuilds the findings model whenever the filter tab
 * changes, keeping only the kinds that the tab covers.
 */
#include "src/findings_rows.h"

namespace qv {

FindingRow finding_row(const Finding& finding) {
    QString detail;
    // A size mismatch always shows both byte counts; other kinds show the hint when there is one,
    // and otherwise an empty detail.
    if (finding.kind == FindingKind::SizeMismatch)
        detail = QStringLiteral("Disk: %1 B vs Manifest: %2 B").arg(finding.disk_size).arg(finding.baseline_size);
    else if (finding.hint)
        detail = to_qstring(*finding.hint);
    return FindingRow{to_qstring(finding.path), to_qstring(kind_label(finding.kind)), detail};
}

bool filter_keeps(int filter, FindingKind kind) {
    switch (filter) {
        case static_cast<int>(FindingsFilter::Missing): return kind == FindingKind::Missing;
        // The Corrupted tab covers both size and hash mismatches.
        case static_cast<int>(FindingsFilter::Corrupted):
            return kind == FindingKind::SizeMismatch || kind == FindingKind::HashMismatch;
        case static_cast<int>(FindingsFilter::Untracked): return kind == FindingKind::Untracked;
        default: return true;
    }
}

std::shared_ptr<FindingRowModel> build_findings_model(const std::vector<Finding>& findings, int filter) {
    std::vector<FindingRow> rows;
    for (const Finding& finding : findings)
        if (filter_keeps(filter, finding.kind)) rows.push_back(finding_row(finding));
    return std::make_shared<FindingRowModel>(std::move(rows));
}

void on_filter_changed(AppWindow& window, AppState& state, int filter) {
    window.set_findings_filter(filter);
    window.set_finding_rows(build_findings_model(state.findings, filter));
}

}  // namespace qv
