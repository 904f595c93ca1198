// Ignore rules from arbitrary bytes: every line but the last is a pattern line,
// the last line is the path to test. Building and matching must never crash or
// hang, and the fast paths must agree with the general automaton.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../src/glob.h"
#include "core/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    while (true) {
        const auto newline = input.find('\n');
        lines.emplace_back(input.substr(0, newline));
        if (newline == std::string_view::npos) break;
        input.remove_prefix(newline + 1);
    }
    const std::string path = std::move(lines.back());
    lines.pop_back();

    const qv::IgnoreMatcher matcher = qv::build_ignore_matcher(lines);
    const bool ignored = qv::is_ignored(matcher, path);

    std::vector<qv::Glob> globs;
    for (const auto& pattern : matcher.patterns) {
        auto glob = qv::Glob::compile(pattern);
        if (!glob) std::abort();  // it compiled once already
        globs.push_back(std::move(*glob));
    }
    const auto general = qv::GlobSet::build(std::move(globs), false);
    if (general && general->matches(path) != ignored) std::abort();
    return 0;
}
