/*
 * Edits the game folder's ignore file for the window's handlers and keeps the window's lists and
 * counts in step with it. Adding runs literal_pattern, then append_ignore_line (read, append, size
 * check, replace), then drops the matching findings from the shared AppState and recounts them.
 * Removing reads the file, rewrites it with without_pattern and reloads both pattern lists through
 * build_ignore_models. Each read passes IGNORE_FILE_MAX_BYTES to read_game_file, so a file over
 * the cap is reported and left as it is.
 */
#include "ignore_edit.h"

#include <algorithm>

#include "core/hasher.h"
#include "core/scan.h"
#include "core/text.h"
#include "src/findings_rows.h"
#include "platform/atomic_file.h"
#include "src/game_files.h"
#include "src/operations.h"

namespace qv {
namespace {

// Bytes that literal_pattern wraps in a one-character set so that the loader reads them as
// themselves.
constexpr std::string_view GLOB_METACHARACTERS = "*?[{}";

const QString ADD_FAILED =
    QStringLiteral("Failed to update .quorvantisignore. Ensure the folder is not read-only and run as Administrator.");
// literal_pattern returns this as UTF-8 text, and on_add_ignore_pattern turns it back into a
// QString to show.
const QString LINE_BREAK_REFUSED = QStringLiteral("Cannot ignore this file: its path contains a line break.");
// Shown when a Remove finds no line with that pattern, and also when the file is missing, cannot
// be read or is not UTF-8.
const QString PATTERN_GONE = QStringLiteral("That pattern is no longer in .quorvantisignore. Refresh to reload.");
// An edit rewrites the whole file, so one over the read cap is left alone.
static_assert(IGNORE_FILE_MAX_BYTES % (1024 * 1024) == 0);
// The cap is shown in whole MiB, and the static_assert above keeps that division exact.
const QString TOO_LARGE_TO_EDIT = QStringLiteral("Cannot update .quorvantisignore: the file is larger than %1 MiB.")
                                      .arg(IGNORE_FILE_MAX_BYTES / (1024 * 1024));
// A file past the cap would be read as empty from then on: every line of it lost at once.
const QString WOULD_BE_TOO_LARGE =
    QStringLiteral("Cannot update .quorvantisignore: it would grow past %1 MiB.")
        .arg(IGNORE_FILE_MAX_BYTES / (1024 * 1024));

bool over_the_cap(const IoError& error) { return error.kind() == ErrorKind::TooLarge; }

std::string utf8(const QString& text) { return text.toStdString(); }

// The target is cleared along with the flag, so a caller that needs the target must read it first,
// as on_add_ignore_pattern does.
void close_ignore_dialog(AppWindow& window) {
    window.set_ignore_dialog_open(false);
    window.set_ignore_target_path(QString());
    window.set_ignore_target_critical(false);
}

// The lists shown are brought up to date in place: after a Remove the Ignore
// List loses that one row and keeps every other.
void show_ignore_models(AppWindow& window, const QString& folder) {
    // Both lists are rebuilt from disk each time, so the file as it now stands decides what is
    // shown.
    IgnoreModels models = build_ignore_models(folder);
    window.get_user_patterns()->replace_rows(models.user->rows());
    window.get_builtin_patterns()->replace_rows(models.builtin->rows());
    window.set_user_pattern_count(models.user_count);
}

void clear_result_banner(AppWindow& window) {
    window.set_result_kind(ResultKind::None);
    window.set_result_title(QString());
    window.set_result_detail(QString());
}

}  // namespace

// Works on whole UTF-8 characters from utf8_step. A single byte becomes a set when it is a
// metacharacter, a '#' at the very start, or white space outside trimmed_range: "#a*b " gives
// "[#]a[*]b[ ]". A multi-byte white-space character at an edge is put in braces instead, and every
// other character is copied unchanged.
std::expected<std::string, std::string> literal_pattern(std::string_view path) {
    if (path.find_first_of("\r\n") != std::string_view::npos) return std::unexpected(utf8(LINE_BREAK_REFUSED));
    const auto [lead_end, trail_begin] = trimmed_range(path);
    std::string line;
    line.reserve(path.size() + 8);
    for (std::size_t i = 0; i < path.size();) {
        const Utf8Step step = utf8_step(path, i);
        const std::string_view piece = path.substr(i, step.length);
        const bool at_edge = i < lead_end || i >= trail_begin;  // only white space lies there
        const bool special = step.length == 1 && (GLOB_METACHARACTERS.find(piece.front()) != std::string_view::npos ||
                                                  (i == 0 && piece.front() == '#') || at_edge);
        if (special) {
            line.append("[").append(piece).append("]");
        } else if (at_edge) {
            // A set holds single bytes; a one-alternative group keeps a
            // multi-byte space whole and out of the loader's trim.
            line.append("{").append(piece).append("}");
        } else {
            line.append(piece);
        }
        i += step.length;
    }
    return line;
}

// For example, old "a" and line "b" give "a", a line feed, "b" and a line feed; an empty old gives
// only "b" and a line feed.
std::vector<std::uint8_t> with_line_appended(std::span<const std::uint8_t> old, std::string_view line) {
    std::vector<std::uint8_t> bytes(old.begin(), old.end());
    if (!bytes.empty() && bytes.back() != '\n') bytes.push_back('\n');
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back('\n');
    return bytes;
}

// Every matching line is dropped, not only the first. Each kept line gets a line feed, so a last
// line that had none ends in one afterwards. take_line advances `rest`, and the loop ends once the
// text is used up.
std::optional<std::string> without_pattern(std::string_view text, std::string_view pattern) {
    std::string kept;
    bool removed = false;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view line = take_line(rest);
        if (pattern_of_line(line) == pattern) {
            removed = true;
            continue;
        }
        kept.append(line).push_back('\n');
    }
    if (!removed) return std::nullopt;
    return kept;
}

// Duplicates are kept, so each index into the result stands for one pattern line in file order;
// build_ignore_models depends on that when it marks rows.
std::vector<std::string> user_patterns_of(std::string_view text) {
    std::vector<std::string> patterns;
    for (std::string_view rest = text; !rest.empty();)
        if (auto pattern = pattern_of_line(take_line(rest))) patterns.emplace_back(*pattern);
    return patterns;
}

// A missing file counts as empty. The size is checked on the result with the new line included, so
// an append that would cross the cap is refused before anything is written.
std::expected<void, QString> append_ignore_line(const std::filesystem::path& folder, std::string_view line) {
    auto old = read_game_file(folder, IGNORE_FILE_NAME, IGNORE_FILE_MAX_BYTES);
    if (!old && !old.error().not_found()) return std::unexpected(over_the_cap(old.error()) ? TOO_LARGE_TO_EDIT : ADD_FAILED);
    const std::vector<std::uint8_t> bytes =
        with_line_appended(old ? std::span<const std::uint8_t>(*old) : std::span<const std::uint8_t>(), line);
    if (bytes.size() > IGNORE_FILE_MAX_BYTES) return std::unexpected(WOULD_BE_TOO_LARGE);
    // A file that appears after the read is not overwritten.
    if (!replace_file(folder, IGNORE_FILE_NAME, bytes, old ? ReplaceMode::Overwrite : ReplaceMode::KeepExisting))
        return std::unexpected(ADD_FAILED);
    return {};
}

// Built-in rows follow DEFAULT_IGNORE_PATTERNS in its order. A read error or text that is not
// valid UTF-8 leaves the user list empty and sets no status.
IgnoreModels build_ignore_models(const QString& folder) {
    std::vector<IgnorePatternRow> builtin;
    for (std::string_view pattern : DEFAULT_IGNORE_PATTERNS) builtin.push_back({to_qstring(pattern), true});
    std::vector<IgnorePatternRow> user;
    if (auto bytes = read_game_file(path_from_text(folder), IGNORE_FILE_NAME, IGNORE_FILE_MAX_BYTES)) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (is_valid_utf8(text)) {
            const std::vector<std::string> patterns = user_patterns_of(text);
            for (const std::string& pattern : patterns) user.push_back({to_qstring(pattern), false});
            // The indexes from unapplied_ignore_lines are positions in `patterns`, and those match
            // the rows of `user` one to one.
            for (const std::size_t line : unapplied_ignore_lines(patterns)) user[line].applied = false;
        }
    }
    IgnoreModels models;
    // Counted before `user` is moved into its model on the next line.
    models.user_count = static_cast<int>(user.size());
    models.user = std::make_shared<IgnorePatternRowModel>(std::move(user));
    models.builtin = std::make_shared<IgnorePatternRowModel>(std::move(builtin));
    return models;
}

// Does nothing while an operation runs or when no folder is chosen. The update dialog is closed
// before this one opens, and the critical flag comes from the same path that is stored as the
// target.
void on_ignore_finding(AppWindow& window, const QString& path) {
    if (window.get_busy() || window.get_folder_path().isEmpty()) return;
    window.set_update_dialog_open(false);
    window.set_ignore_dialog_open(true);
    window.set_ignore_target_critical(is_critical_file(utf8(path)));
    window.set_ignore_target_path(path);
}

void on_close_ignore_file(AppWindow& window) { close_ignore_dialog(window); }

// Folder and target are read before close_ignore_dialog clears the target. The dialog closes
// whatever happens next, even when the add fails.
void on_add_ignore_pattern(AppWindow& window, const std::shared_ptr<AppState>& state) {
    const QString folder = window.get_folder_path();
    const std::string target = utf8(window.get_ignore_target_path());
    close_ignore_dialog(window);
    if (folder.isEmpty() || target.empty()) return;

    const auto pattern = literal_pattern(target);
    if (!pattern) {
        set_status(window, StatusKind::Error, to_qstring(pattern.error()));
        return;
    }
    if (auto appended = append_ignore_line(path_from_text(folder), *pattern); !appended) {
        set_status(window, StatusKind::Error, appended.error());
        return;
    }

    // The line is literal, so it ignores exactly the findings at this path.
    std::erase_if(state->findings, [&](const Finding& finding) { return finding.path == target; });
    const auto& findings = state->findings;
    // The table and every count are rebuilt from the findings that remain; SizeMismatch and
    // HashMismatch both count as corrupted.
    window.set_finding_rows(build_findings_model(findings, window.get_findings_filter()));
    auto count = [&](auto keep) { return static_cast<int>(std::ranges::count_if(findings, keep)); };
    window.set_finding_count(static_cast<int>(findings.size()));
    window.set_missing_count(count([](const Finding& f) { return f.kind == FindingKind::Missing; }));
    window.set_corrupted_count(count([](const Finding& f) {
        return f.kind == FindingKind::SizeMismatch || f.kind == FindingKind::HashMismatch;
    }));
    window.set_untracked_count(count([](const Finding& f) { return f.kind == FindingKind::Untracked; }));
    // When nothing is left to show, the old result banner is cleared and a new Verify is asked
    // for.
    if (findings.empty()) {
        clear_result_banner(window);
        window.set_needs_reverify(true);
    }
    const QString added = QStringLiteral("Added to .quorvantisignore: %1").arg(to_qstring(*pattern));
    set_status(window, StatusKind::Success, QStringLiteral("%1. Run Verify to re-check the folder.").arg(added));
}

// The lists are reloaded from disk each time the dialog opens, and the built-in section starts
// collapsed.
void on_open_ignore_list(AppWindow& window) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    show_ignore_models(window, folder);
    window.set_builtin_patterns_expanded(false);
    window.set_ignore_list_open(true);
}

void on_close_ignore_list(AppWindow& window) { window.set_ignore_list_open(false); }

// A built-in pattern is refused by exact text before the file is touched. When the file is
// missing, cannot be read, is not UTF-8 or lacks the line, the PATTERN_GONE warning is shown, but
// the lists are still reloaded and a Verify is asked for. Only an over-cap file or a failed write
// returns early.
void on_remove_pattern(AppWindow& window, const QString& pattern) {
    const QString folder = window.get_folder_path();
    if (folder.isEmpty()) return;
    const std::string wanted = utf8(pattern);
    if (std::ranges::find(DEFAULT_IGNORE_PATTERNS, std::string_view(wanted)) != DEFAULT_IGNORE_PATTERNS.end()) {
        set_status(window, StatusKind::Error, QStringLiteral("\"%1\" is a built-in default and cannot be removed").arg(pattern));
        return;
    }

    const std::filesystem::path dir = path_from_text(folder);
    std::optional<std::string> rewritten;
    auto bytes = read_game_file(dir, IGNORE_FILE_NAME, IGNORE_FILE_MAX_BYTES);
    if (bytes) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (is_valid_utf8(text)) rewritten = without_pattern(text, wanted);
    } else if (over_the_cap(bytes.error())) {
        set_status(window, StatusKind::Error, TOO_LARGE_TO_EDIT);
        return;
    }
    // `rewritten` holds text only when a matching line was found and dropped.
    if (rewritten) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(rewritten->data());
        auto written = replace_file(dir, IGNORE_FILE_NAME, {data, rewritten->size()}, ReplaceMode::Overwrite);
        if (!written) {
            set_status(window, StatusKind::Error,
                       QStringLiteral("Cannot write .quorvantisignore: %1").arg(to_qstring(written.error().text())));
            return;
        }
        set_status(window, StatusKind::Success, QStringLiteral("Removed \"%1\". Run Verify to have it counted again.").arg(pattern));
    } else {
        set_status(window, StatusKind::Warning, PATTERN_GONE);
    }
    show_ignore_models(window, folder);
    window.set_needs_reverify(true);
    clear_result_banner(window);
}

}  // namespace qv
