#pragma once
// Semantic versions: MAJOR.MINOR.PATCH with optional "-" pre-release and "+"
// build parts; numbers without leading zeros; nothing else around them.
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers, empty when none
    std::vector<std::string> build;        // identifiers, empty when none
};

// The error is a description of the first problem.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Numbers, then pre-release precedence (none ranks above any), then build
// metadata (none ranks below any; identifiers compare like pre-release ones),
// so that 0.2.0+1 is newer than 0.2.0.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace qv
