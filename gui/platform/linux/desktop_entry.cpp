/*
 * Reads and edits freedesktop desktop-entry style text, such as desktop files and mimeapps.list,
 * line by line, keeping untouched lines as they were. The text is split into lines together with
 * their endings. Header lines open groups, key=value lines are trimmed and parsed, and list values
 * are separated by semicolons. find_value reads one key, and add_association and
 * remove_association rewrite the Added Associations group. The quoting helpers convert between
 * paths and Exec values.
 */
#include "platform/linux/desktop_entry.h"

#include <vector>

namespace qv::desktop_entry {
namespace {

constexpr std::string_view ADDED_GROUP = "Added Associations";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

struct Line {
    std::string_view text;  // without its line end
    std::string_view end;   // "\n" or "" for a last line without one
};

// A CRLF file keeps its \r inside text, where trim drops it during parsing; empty input gives no
// lines.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        lines.push_back({text.substr(0, nl), text.substr(nl, 1)});
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The group a header line opens, or nothing for any other line.
std::optional<std::string_view> group_of(std::string_view line) {
    line = trim(line);
    // For example, "  [Added Associations] " opens Added Associations, and "[]" opens a group with
    // an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        return line.substr(1, line.size() - 2);
    }
    return std::nullopt;
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyValue> key_value(std::string_view line) {
    const std::string_view t = trim(line);
    // Comment lines and lines without '=' hold no entry. Spaces around the key and the value are
    // dropped, so "a = b" gives a and b.
    if (t.empty() || t.front() == '#') return std::nullopt;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyValue{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

// Empty items are dropped, so "a;;b;" gives a and b, with no empty item at the end.
std::vector<std::string_view> split_list(std::string_view value) {
    std::vector<std::string_view> items;
    while (!value.empty()) {
        const std::size_t semi = value.find(';');
        const std::string_view item = value.substr(0, semi);
        if (!item.empty()) items.push_back(item);
        if (semi == std::string_view::npos) break;
        value.remove_prefix(semi + 1);
    }
    return items;
}

std::string join_list(const std::vector<std::string_view>& items) {
    std::string out;
    for (std::string_view item : items) {
        out += item;
        out += ';';
    }
    return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line;
    return out;
}

}  // namespace

// Each % is doubled, since Exec gives % a meaning, and a double quote, backquote, $ or backslash
// gets a backslash inside the quotes. For example, /opt/100% gives "/opt/100%%".
std::string quote_exec_argument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Only backslash, newline, tab and CR are escaped, and a space stays as it is.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash, so \x stays \x.
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// Takes the first token of an Exec value. Inside quotes, a backslash takes the next character
// literally and the token ends at the next quote; an unclosed quote runs to the end. Outside
// quotes the token ends at the first blank. Each %% then becomes %, so "/opt/q v/run" %f gives
// /opt/q v/run.
std::optional<std::string> exec_program(std::string_view exec) {
    exec = trim(exec);
    // An Exec value that is all blanks gives no program.
    if (exec.empty()) return std::nullopt;
    std::string token;
    std::size_t i = 0;
    if (exec.front() == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            token += exec[i];
        }
    } else {
        while (i < exec.size() && !is_blank(exec[i])) token += exec[i++];
    }
    std::string program;
    for (std::size_t k = 0; k < token.size(); ++k) {
        program += token[k];
        if (token[k] == '%' && k + 1 < token.size() && token[k + 1] == '%') ++k;
    }
    return program;
}

// Returns the first matching key, unescaped. A key under another group or before any header is not
// seen, and a group that appears twice is searched in both places.
std::optional<std::string> find_value(std::string_view text, std::string_view group, std::string_view key) {
    bool in_group = false;
    for (const Line& line : split_lines(text)) {
        if (auto g = group_of(line.text)) {
            in_group = *g == group;
            continue;
        }
        if (!in_group) continue;
        if (auto kv = key_value(line.text); kv && kv->key == key) {
            return unescape_value(kv->value);
        }
    }
    return std::nullopt;
}

// Adds desktop_id to mime_type's list in the first Added Associations group only. When the key is
// there, the id is appended unless it is already listed, in which case the text comes back
// unchanged. Otherwise a new line goes after the group's last non-blank line, and with no such
// group a new group is appended.
std::string add_association(std::string_view text, std::string_view mime_type, std::string_view desktop_id) {
    const std::vector<Line> lines = split_lines(text);
    std::vector<std::string> out;
    std::optional<std::size_t> insert_at;  // after the last entry of the first group occurrence
    bool in_group = false;
    bool seen_group = false;
    bool done = false;
    for (const Line& line : lines) {
        if (auto g = group_of(line.text)) {
            in_group = *g == ADDED_GROUP && !seen_group;
            if (in_group) {
                seen_group = true;
                // insert_at is a position in out: the header's index + 1 puts the entry just after
                // the header of an empty group.
                insert_at = out.size() + 1;
            }
        } else if (in_group && !done) {
            if (!trim(line.text).empty()) insert_at = out.size() + 1;
            if (auto kv = key_value(line.text); kv && kv->key == mime_type) {
                std::vector<std::string_view> items = split_list(kv->value);
                for (std::string_view item : items) {
                    if (item == desktop_id) return std::string(text);
                }
                items.push_back(desktop_id);
                // The rewritten line always ends with a line end, even when it was the last line
                // and had none.
                out.push_back(std::string(mime_type) + "=" + join_list(items) + std::string(line.end.empty() ? "\n" : line.end));
                done = true;
                continue;
            }
        }
        out.push_back(std::string(line.text) + std::string(line.end));
    }
    if (done) return join_lines(out);
    const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id) + ";\n";
    // The last line gets a line end before anything is added, so the new entry never joins it. For
    // example, "a=b" with no group becomes "a=b", a blank line, the group header and "mime=id;".
    if (!out.empty() && out.back().back() != '\n') out.back() += '\n';
    if (insert_at) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*insert_at), entry);
    } else {
        if (!out.empty()) out.push_back("\n");
        out.push_back("[" + std::string(ADDED_GROUP) + "]\n");
        out.push_back(entry);
    }
    return join_lines(out);
}

// Removes desktop_id from mime_type in every Added Associations group. A key left with no items is
// dropped entirely, and a line that did not list the id is kept unchanged.
std::string remove_association(std::string_view text, std::string_view mime_type, std::string_view desktop_id) {
    std::vector<std::string> out;
    bool in_group = false;
    for (const Line& line : split_lines(text)) {
        if (auto g = group_of(line.text)) {
            in_group = *g == ADDED_GROUP;
        } else if (in_group) {
            if (auto kv = key_value(line.text); kv && kv->key == mime_type) {
                std::vector<std::string_view> items = split_list(kv->value);
                std::vector<std::string_view> kept;
                for (std::string_view item : items) {
                    if (item != desktop_id) kept.push_back(item);
                }
                // Only a line that lost an item is rewritten, and every copy of the id goes; it
                // keeps its own line end.
                if (kept.size() != items.size()) {
                    if (!kept.empty()) out.push_back(std::string(mime_type) + "=" + join_list(kept) + std::string(line.end));
                    continue;
                }
            }
        }
        out.push_back(std::string(line.text) + std::string(line.end));
    }
    return join_lines(out);
}

}  // namespace qv::desktop_entry
