/*
 * Byte-level UTF-8 helpers for line-oriented text. utf8_step decodes one code point, or measures
 * one ill-formed run, at a given offset. The validity check, the White_Space trimming and the
 * pattern reader all advance by its lengths, so no run is split or skipped partway. take_line cuts
 * one line off a view that it shrinks in place.
 */
#include "core/text.h"

namespace qv {

// Requires i < s.size(). On a bad byte the length covers the lead and the continuations accepted
// so far, so the offending byte starts the next step: for E0 80, E0 alone is one ill-formed part.
Utf8Step utf8_step(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {1, true, b};
    std::size_t continuation = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        continuation = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        continuation = 2;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        continuation = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false, 0};
    }
    // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, giving 3, then (3 << 6) |
    // 0x29 = U+00E9.
    char32_t cp = b & (0x3F >> continuation);
    for (std::size_t j = 1; j <= continuation; ++j) {
        // Input that ends inside a sequence, as E2 82 at the end, gives length 2 with the extra
        // flag set.
        if (i + j >= s.size()) return {j, false, 0, true};
        const auto c = static_cast<unsigned char>(s[i + j]);
        if (c < lo || c > hi) return {j, false, 0};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    return {continuation + 1, true, cp};
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto step = utf8_step(s, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

// Unicode White_Space. U+FEFF (byte-order mark) is not among them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::pair<std::size_t, std::size_t> trimmed_range(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const auto step = utf8_step(s, begin);
        if (!step.valid || !is_white_space(step.code_point)) break;
        begin += step.length;
    }
    // end trails the last character that is not White_Space, and ill-formed bytes count as text;
    // input that is all blank leaves begin = end = size, an empty range.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        const auto step = utf8_step(s, i);
        i += step.length;
        if (!step.valid || !is_white_space(step.code_point)) end = i;
    }
    return {begin, end};
}

std::string_view trim_white_space(std::string_view s) {
    const auto [begin, end] = trimmed_range(s);
    return s.substr(begin, end - begin);
}

std::string_view take_line(std::string_view& rest) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (newline == std::string_view::npos) {
        rest = {};
    } else {
        rest.remove_prefix(newline + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return line;
}

std::optional<std::string_view> pattern_of_line(std::string_view line) {
    const std::string_view text = trim_white_space(line);
    if (text.empty() || text.front() == '#') return std::nullopt;
    return text;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace qv
