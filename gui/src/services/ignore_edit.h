#pragma once
// The folder's ignore file as the user edits it from the window: ignoring a
// finding appends a line, the Ignore List shows the built-in and the user's
// patterns and removes the user's. Every write goes through a temporary file
// and a rename, so a failed edit leaves the old file exactly as it was.
#include <QString>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "src/app_state.h"
#include "ui/list_models.h"

namespace qv {

// The ignore line that matches exactly `path` and nothing else: glob
// metacharacters, a leading "#" and white space at either end (which the
// loader would trim) are written as one-character sets. A path holding a line
// break cannot be one line, so it gets the error text to show.
std::expected<std::string, std::string> literal_pattern(std::string_view path);

// `old`, a line feed when `old` is not empty and does not end in one, then `line` and "\n".
std::vector<std::uint8_t> with_line_appended(std::span<const std::uint8_t> old, std::string_view line);

// `text` without every line whose trimmed text equals `pattern` (comments and
// blank lines never do); the kept lines stay as written and end in "\n".
// Nothing when no line went.
std::optional<std::string> without_pattern(std::string_view text, std::string_view pattern);

// The trimmed, non-empty lines of `text` that are not comments, in file order.
std::vector<std::string> user_patterns_of(std::string_view text);

// Appends `line` to the folder's ignore file (made when absent). An ignore
// file that cannot be read (a link, anything but a regular file, one over the
// size cap) is an error; the error is the status text to show.
std::expected<void, QString> append_ignore_line(const std::filesystem::path& folder, std::string_view line);

struct IgnoreModels {
    std::shared_ptr<IgnorePatternRowModel> user;
    std::shared_ptr<IgnorePatternRowModel> builtin;
    int user_count = 0;
};

// The nine built-in rows and the rows of the folder's ignore file (none when
// it cannot be read or is not UTF-8), a row whose line does not apply marked
// as not applied, as the matcher of a run would leave it out.
IgnoreModels build_ignore_models(const QString& folder);

// Handlers of the Ignore File and Ignore List dialogs (UI thread, window alive).
void on_ignore_finding(AppWindow& window, const QString& path);
void on_close_ignore_file(AppWindow& window);
void on_add_ignore_pattern(AppWindow& window, const std::shared_ptr<AppState>& state);
void on_open_ignore_list(AppWindow& window);
void on_close_ignore_list(AppWindow& window);
void on_remove_pattern(AppWindow& window, const QString& pattern);

}  // namespace qv
