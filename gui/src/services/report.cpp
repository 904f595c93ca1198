/*
 * Builds a Markdown diagnostic report from a verify report and copies it to the clipboard. The
 * report starts with a list of folder, verdict, file count, megabytes and seconds. It then has
 * either a single clean line or a table with one row per finding. The copy handler puts the
 * outcome on the status line: success, or the clipboard's error.
 */
#include "report.h"

#include <charconv>

#include "src/operations.h"

namespace qv {
namespace {

// Two decimals, correctly rounded (an exact binary tie goes to the even digit).
std::string fixed2(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // If the conversion fails, the figure is left blank.
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

std::string build_diagnostic_report(const VerifyReport& report, std::string_view folder) {
    std::string out = "# Quorvantis Diagnostic Report\n\n";
    out.append("- **Target Path:** `").append(folder).append("`\n");
    out.append("- **Status:** ").append(verdict_name(report.verdict)).append("\n");
    out.append("- **Files Scanned:** ").append(std::to_string(report.files_checked)).append("\n");
    // Dividing by 1048576 (2^20) gives mebibytes: 3145728 bytes print as "3.00".
    out.append("- **Total Bytes Read:** ").append(fixed2(static_cast<double>(report.bytes_read) / 1048576.0)).append(" MB\n");
    // Milliseconds to seconds: 1234 prints as "1.23".
    out.append("- **Elapsed Time:** ").append(fixed2(static_cast<double>(report.elapsed_ms) / 1000.0)).append("s\n\n");
    if (report.findings.empty()) {
        out.append("\u2705 **All files verified clean against baseline.**\n");
        return out;
    }
    out.append("### Anomalies Detected\n\n");
    out.append("| Type | Path | Diagnostic Hint |\n");
    out.append("|---|---|---|\n");
    for (const Finding& finding : report.findings) {
        out.append("| ").append(kind_label(finding.kind)).append(" | `").append(finding.path).append("` | ");
        // A finding without a hint shows "-", so every row keeps its three cells.
        out.append(finding.hint ? *finding.hint : std::string("-")).append(" |\n");
    }
    return out;
}

void on_copy_report(AppWindow& window, const std::shared_ptr<AppState>& state, Clipboard& clipboard) {
    if (!state->last_report) return;
    const std::string report = build_diagnostic_report(*state->last_report, window.get_folder_path().toStdString());
    if (auto written = clipboard.set_text(report); !written) {
        window.set_status_kind(StatusKind::Error);
        window.set_status_text(QStringLiteral("Clipboard error: %1").arg(to_qstring(written.error())));
        return;
    }
    window.set_status_kind(StatusKind::Success);
    window.set_status_text(QStringLiteral("Report copied to clipboard!"));
}

}  // namespace qv
