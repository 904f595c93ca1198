#pragma once
// "Copy Report": the last successful verify run as Markdown on the clipboard.
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "src/app_state.h"

namespace qv {

// The report text (UTF-8, "\n" line ends). Folder, paths and hints go in as
// they are, unescaped.
std::string build_diagnostic_report(const VerifyReport& report, std::string_view folder);

// Places text on the system clipboard, or says why it could not.
using ClipboardWriter = std::function<std::expected<void, QString>(const QString& text)>;

// The application's clipboard; needs a QGuiApplication.
std::expected<void, QString> write_clipboard_text(const QString& text);

// Handler of `copy_report`. Does nothing until a verify run has succeeded.
void on_copy_report(AppWindow& window, const std::shared_ptr<AppState>& state,
                    const ClipboardWriter& write_clipboard = write_clipboard_text);

}  // namespace qv
