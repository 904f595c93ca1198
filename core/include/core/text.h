#pragma once
// UTF-8 stepping and the white-space rule of ignore-file lines, shared by the
// loader and the code that writes patterns, so both agree on what a line holds.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace qv {

struct Utf8Step {
    std::size_t length;  // bytes of the sequence, or of its maximal ill-formed part
    bool valid;
    char32_t code_point;
    bool truncated = false;  // ill-formed only because the text ends inside it
};

// The sequence that starts at s[i] (i < s.size()).
Utf8Step utf8_step(std::string_view s, std::size_t i);
bool is_valid_utf8(std::string_view s);
// Unicode White_Space. U+FEFF (byte-order mark) is not among them.
bool is_white_space(char32_t c);
// [begin, end) of `s` without leading and trailing white space; bytes that are
// not valid UTF-8 count as text, never as white space.
std::pair<std::size_t, std::size_t> trimmed_range(std::string_view s);
std::string_view trim_white_space(std::string_view s);

// Takes the next line of an ignore file off the front of `rest` (not empty): up
// to "\n", with one "\r" before it dropped. A final "\n" ends the last line
// rather than starting an empty one; a lone "\r" is no line break.
std::string_view take_line(std::string_view& rest);

// What one line of an ignore file holds as a pattern: the line trimmed;
// nothing for a blank line or a comment ("#" first).
std::optional<std::string_view> pattern_of_line(std::string_view line);

// Equal but for the case of ASCII letters.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace qv
