/*
 * Parses semantic version strings and orders them. parse_semver splits off the build part at the
 * first "+", then the pre-release part at the first "-". It reads the rest as three dot-separated
 * numbers. Each piece is checked for empty segments, allowed characters and leading zeros, and the
 * first problem becomes the error. compare_semver orders by the numbers, then by pre-release, then
 * by build, comparing identifiers one by one.
 */
#include "semver.h"

#include <algorithm>
#include <charconv>

namespace qv {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Checks run in order: empty, non-digit, leading zero ("01"), then values above 2^64-1 that
// from_chars rejects.
std::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
    if (s.empty()) return std::unexpected("empty string, expected a " + std::string(what) + " version number");
    if (!is_digits(s)) return std::unexpected("unexpected character in " + std::string(what) + " version number");
    if (s.size() > 1 && s.front() == '0') {
        return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
    }
    std::uint64_t value = 0;
    if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc{}) {
        return std::unexpected("value of " + std::string(what) + " version number exceeds 64 bits");
    }
    return value;
}

// Splits on each dot, so "a..b" or a leading or trailing dot fails as an empty segment. Build
// metadata passes false, which lets "001" through there.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view s, std::string_view what,
                                                                       bool numbers_without_leading_zero) {
    std::vector<std::string> ids;
    for (;;) {
        const std::size_t dot = s.find('.');
        const std::string_view id = s.substr(0, dot);
        if (id.empty()) return std::unexpected("empty identifier segment in " + std::string(what));
        if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
            return std::unexpected("unexpected character in " + std::string(what));
        }
        if (numbers_without_leading_zero && is_digits(id) && id.size() > 1 && id.front() == '0') {
            return std::unexpected("invalid leading zero in " + std::string(what) + " identifier");
        }
        ids.emplace_back(id);
        if (dot == std::string_view::npos) return ids;
        s.remove_prefix(dot + 1);
    }
}

// Numeric identifiers by value and below alphanumeric ones, which compare as text.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool an = is_digits(a);
    const bool bn = is_digits(b);
    if (an && bn) {
        // Without leading zeros a longer number is a bigger one (build numbers may have them).
        const std::string_view at = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size() - 1));
        const std::string_view bt = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size() - 1));
        if (at.size() != bt.size()) return at.size() <=> bt.size();
        if (auto c = at.compare(bt); c != 0) return c <=> 0;
        return a.size() <=> b.size();
    }
    // A numeric identifier ranks below an alphanumeric one: "2" < "alpha".
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    // Plain byte order, so "Beta" < "alpha".
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    // When one list is a prefix of the other, the longer ranks higher: alpha < alpha.1.
    return a.size() <=> b.size();
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("empty string, expected a semver version"));
    SemVer v;
    std::string_view rest = text;
    // The build part is cut first because it may contain "-": in "1.0.0+x-y" the dash belongs to
    // the build.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), "build metadata", false);
        if (!build) return std::unexpected(build.error());
        v.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    // Identifiers may contain "-", so "1.0.0-rc-1" has the single pre-release identifier "rc-1".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(rest.substr(dash + 1), "pre-release version", true);
        if (!pre) return std::unexpected(pre.error());
        v.pre_release = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major", "minor", "patch"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? rest.find('.') : std::string_view::npos;
        // The error names the part that is absent: "1" reports the minor number.
        if (i < 2 && dot == std::string_view::npos) {
            return std::unexpected("unexpected end of input while parsing " + std::string(names[i + 1]) +
                                   " version number");
        }
        auto number = parse_number(rest.substr(0, dot), names[i]);
        if (!number) return std::unexpected(number.error());
        *parts[i] = *number;
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any pre-release with the same numbers: 1.0.0-rc < 1.0.0.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto c = compare_lists(a.pre_release, b.pre_release); c != 0) return c;
    return compare_lists(a.build, b.build);
}

}  // namespace qv
