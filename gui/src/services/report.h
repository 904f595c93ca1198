#pragma once
// "Copy Report": the last successful verify run as Markdown on the clipboard.
#include <memory>
#include <string>
#include <string_view>

#include "platform/clipboard.h"
#include "src/app_state.h"

namespace qv {

// The report text (UTF-8, "\n" line ends). Folder, paths and hints go in as
// they are, unescaped.
std::string build_diagnostic_report(const VerifyReport& report, std::string_view folder);

// Handler of `copy_report`: the report goes to `clipboard`. Does nothing until
// a verify run has succeeded.
void on_copy_report(AppWindow& window, const std::shared_ptr<AppState>& state, Clipboard& clipboard);

}  // namespace qv
