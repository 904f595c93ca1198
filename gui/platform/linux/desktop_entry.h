#pragma once
// The freedesktop text formats the association store writes and reads back:
// desktop entry values, Exec quoting, and the [Added Associations] lists of mimeapps.list.
// All texts are UTF-8; lines this code does not change are kept byte for byte.
#include <optional>
#include <string>
#include <string_view>

namespace qv::desktop_entry {

// One Exec argument in double quotes, with the characters that are special
// inside quotes escaped and "%" doubled so that it is no field code.
std::string quote_exec_argument(std::string_view argument);

// Escapes for a value of a key: backslash, line feed, tab, carriage return.
std::string escape_value(std::string_view text);
std::string unescape_value(std::string_view value);

// The program of an Exec value (escapes of the value already undone): the
// quoted first argument with its quoting undone (up to the end when the quote
// is not closed), or else the first run of non-blank characters; "%%" becomes "%".
// Nothing for a blank command.
std::optional<std::string> exec_program(std::string_view exec);

// The value of `key` in `[group]` of a desktop-entry style file, escapes undone.
std::optional<std::string> find_value(std::string_view text, std::string_view group, std::string_view key);

// mimeapps.list: adds `desktop_id` to the list of `mime_type` under
// [Added Associations], creating the line or the group when needed.
std::string add_association(std::string_view text, std::string_view mime_type, std::string_view desktop_id);
// Takes `desktop_id` out of every list of `mime_type` under [Added Associations]
// and drops a line whose list becomes empty; everything else stays as it was.
std::string remove_association(std::string_view text, std::string_view mime_type, std::string_view desktop_id);

}  // namespace qv::desktop_entry
