#pragma once
// The settings record and its stored form; no Qt, so the parser can be fuzzed on its own.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::uint32_t DEFAULT_SCHEMA_VERSION = 1;

struct Settings {
    std::uint32_t schema_version = DEFAULT_SCHEMA_VERSION;
    bool auto_update_association = false;
    bool operator==(const Settings&) const = default;
};

// The stored form: four lines, no line feed after the closing brace.
std::string format_settings(const Settings& settings);
// The error is the JSON reader's description of the first problem.
std::expected<Settings, std::string> parse_settings(std::string_view text);

}  // namespace qv
