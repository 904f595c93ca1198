#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../src/glob.h"
#include "core/stop.h"

namespace qv {
namespace {

GlobSet set_of(const std::vector<std::string>& patterns, bool fast_paths = true) {
    std::vector<Glob> globs;
    for (const auto& p : patterns) globs.push_back(Glob::compile(p).value());
    return GlobSet::build(std::move(globs), fast_paths).value();
}

// ---------------------------------------------------------------------------
// The glob semantics, one row per rule. Every row runs twice: through the fast
// paths for common shapes, and through the general automaton alone.

struct GlobCase {
    const char* name;
    const char* pattern;
    const char* path;
    bool matches;
};

void PrintTo(const GlobCase& c, std::ostream* os) { *os << c.pattern << " on " << c.path; }

const GlobCase kGlobCases[] = {
    {"literal_whole_path", "a.txt", "a.txt", true},
    {"literal_no_partial", "a.txt", "xa.txt", false},
    {"literal_root_only", ".qvantis", "sub/.qvantis", false},
    {"literal_case_sensitive", "Game.exe", "game.exe", false},
    {"leading_slash_matches_nothing", "/Logs/**", "Logs/x", false},
    {"star_crosses_slash", "*.log", "logs/2024/run.log", true},
    {"star_at_root", "*.log", "a.log", true},
    {"star_case_sensitive", "*.log", "game.LOG", false},
    {"star_anchored_at_end", "*.log", "a.log.bak", false},
    {"star_empty_run", "a*", "a", true},
    {"star_inner_crosses_slash", "a*b", "a/x/b", true},
    {"star_two_dot_suffix", "*.tar.gz", "x/y.tar.gz", true},
    {"star_after_dir_below", "Movies/*", "Movies/a/b.bik", true},
    {"star_after_dir_not_itself", "Movies/*", "Movies", false},
    {"star_inside_dir", "Movies/*.bik", "Movies/intro.bik", true},
    {"question_one_byte", "?.txt", "a.txt", true},
    {"question_not_zero", "a?", "a", false},
    {"question_crosses_slash", "a?b", "a/b", true},
    {"question_is_a_byte_not_a_char", "?.txt", "\xC3\xA9.txt", false},
    {"questions_per_utf8_byte", "??.txt", "\xC3\xA9.txt", true},
    {"dstar_alone_any_path", "**", "a/b/c", true},
    {"dstar_alone_empty_path", "**", "", true},
    {"dstar_trailing_below", "x/**", "x/y/z", true},
    {"dstar_trailing_not_itself", "x/**", "x", false},
    {"dstar_trailing_top_level_only", "x/**", "a/x/y", false},
    {"dstar_leading_root", "**/x", "x", true},
    {"dstar_leading_deep", "**/x", "a/b/x", true},
    {"dstar_leading_whole_component", "**/x", "ax", false},
    {"dstar_middle_zero_dirs", "a/**/b", "a/b", true},
    {"dstar_middle_one_dir", "a/**/b", "a/c/b", true},
    {"dstar_middle_two_dirs", "a/**/b", "a/c/d/b", true},
    {"dstar_middle_whole_component", "a/**/b", "a/cb", false},
    {"dstar_middle_needs_separator", "a/**/b", "ab", false},
    {"dstar_repeated", "a/**/**/b", "a/b", true},
    {"dstar_in_component_is_star", "a**", "a/b/c", true},
    {"dstar_in_component_crosses", "a/**b", "a/x/yb", true},
    {"dstar_in_component_no_zero_dirs", "a/**b", "ab", false},
    {"dstar_component_prefix", "**.log", "x/y.log", true},
    {"triple_star_not_recursive", "a/***/b", "a/b", false},
    {"triple_star_is_star", "a/***/b", "a/x/y/b", true},
    {"brace_first", "{a,b}.txt", "a.txt", true},
    {"brace_second", "{a,b}.txt", "b.txt", true},
    {"brace_neither", "{a,b}.txt", "c.txt", false},
    {"brace_empty_alt_not_bare", "x{,.txt}", "x", false},
    {"brace_empty_alt_other", "x{,.txt}", "x.txt", true},
    {"brace_only_empty_alts", "x{,}", "x", false},
    {"brace_with_dstar", "{Logs,Cache}/**", "Cache/a/b", true},
    {"brace_completes_dstar_component", "**{/a,b}", "a", true},
    {"brace_comma_in_brackets", "{[,],x}", ",", true},
    {"brace_close_outside_literal", "a}", "a}", true},
    {"comma_outside_literal", "a,b", "a,b", true},
    {"bracket_member", "[abc]", "b", true},
    {"bracket_non_member", "[abc]", "d", false},
    {"bracket_one_byte_only", "[abc]", "ab", false},
    {"bracket_range", "[a-c]x", "bx", true},
    {"bracket_range_case_sensitive", "[a-z]", "A", false},
    {"bracket_negate_bang", "[!a]", "a", false},
    {"bracket_negate_bang_other", "[!a]", "b", true},
    {"bracket_negate_caret", "[^a]", "a", false},
    {"bracket_negated_matches_slash", "a[!x]b", "a/b", true},
    {"bracket_star_literal", "[*]", "*", true},
    {"bracket_star_not_wildcard", "[*]", "x", false},
    {"bracket_question_not_wildcard", "[?]", "x", false},
    {"bracket_brace_literal", "[{]", "{", true},
    {"bracket_close_first_member", "[]]", "]", true},
    {"bracket_dash_last_member", "[a-]", "-", true},
    {"bracket_one_member_is_that_byte", "[[]x].pak", "[x].pak", true},
    {"bracket_slash_no_separator", "a[/]**[/]b", "a/b", false},
    {"bracket_slash_star_between", "a[/]**[/]b", "a/x/y/b", true},
    {"backslash_no_escape", "a\\*", "a\\bc", true},
};

class GlobSemantics : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobSemantics, MatchesWholePath) {
    const auto& c = GetParam();
    EXPECT_EQ(set_of({c.pattern}).matches(c.path), c.matches) << c.pattern << " on " << c.path;
    EXPECT_EQ(set_of({c.pattern}, false).matches(c.path), c.matches) << c.pattern << " on " << c.path << " (general)";
}

INSTANTIATE_TEST_SUITE_P(Table, GlobSemantics, ::testing::ValuesIn(kGlobCases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Patterns that do not compile.

struct BadCase {
    const char* name;
    std::string pattern;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.pattern; }

const BadCase kBadCases[] = {
    {"unclosed_bracket", "[abc"},
    {"unclosed_bracket_in_suffix", "*.[ch"},
    {"bracket_with_only_close", "[]"},
    {"negated_bracket_with_only_close", "[!]"},
    {"reversed_range", "[z-a]"},
    {"unclosed_brace", "{a,b"},
    {"nested_braces", "{a,{b,c}}"},
    {"brace_product_too_large", [] {
         std::string p;
         for (int i = 0; i < 11; ++i) p += "{a,b}";  // 2048 alternatives
         return p;
     }()},
};

class GlobCompileError : public ::testing::TestWithParam<BadCase> {};

TEST_P(GlobCompileError, IsRefused) { EXPECT_FALSE(Glob::compile(GetParam().pattern).has_value()); }

INSTANTIATE_TEST_SUITE_P(Table, GlobCompileError, ::testing::ValuesIn(kBadCases),
                         [](const auto& row) { return std::string(row.param.name); });

// An instruction budget counts every brace alternative and refuses what goes beyond it.
TEST(GlobCompile, InstructionBudgetCountsEveryAlternative) {
    struct Case {
        const char* pattern;
        std::size_t max_ops;
        std::optional<std::size_t> op_count;  // nothing: refused
    };
    const Case cases[] = {
        {"abc", 3, 3}, {"abc", 2, std::nullopt}, {"{a,bb}c", 5, 5}, {"{a,bb}c", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto glob = Glob::compile(c.pattern, c.max_ops);
        EXPECT_EQ(glob ? std::optional<std::size_t>(glob->op_count()) : std::nullopt, c.op_count)
            << c.pattern << " within " << c.max_ops;
    }
}

// ---------------------------------------------------------------------------

TEST(GlobSet, MatchesWhenAnyPatternMatches) {
    const GlobSet set = set_of({"*.log", "Saved/**", "exact.bin", "a/**/b", "[xy].dat"});
    for (const char* path : {"x/y.log", "Saved/a", "exact.bin", "a/q/b", "y.dat"}) EXPECT_TRUE(set.matches(path)) << path;
    for (const char* path : {"Saved", "sub/exact.bin", "a/q", "z.dat"}) EXPECT_FALSE(set.matches(path)) << path;
}

TEST(GlobSet, EmptySetMatchesNothing) {
    EXPECT_FALSE(GlobSet().matches(""));
    EXPECT_FALSE(GlobSet().matches("a"));
}

TEST(GlobSet, AdversarialPatternsStayLinear) {
    // Backtracking matchers take exponential time on these; the answer must simply come back.
    const std::string path(4000, 'a');
    EXPECT_FALSE(set_of({"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"}).matches(path));
    EXPECT_FALSE(set_of({"**/a/**/a/**/a/**/a/**/a/**/b"}).matches(std::string(2000, 'a') + "/a/a/a/a/a/c"));
    EXPECT_TRUE(set_of({"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*"}).matches(path));
    // Folder-prefix lookups must not grow with the path's depth.
    std::string deep;
    for (int i = 0; i < 300000; ++i) deep += "a/";
    EXPECT_FALSE(set_of({"zz/**", "*.log", "exact"}).matches(deep + "x"));
}


// ---------------------------------------------------------------------------
// Many patterns in one automaton, checked against the rules restated as a plain
// memoised matcher: alternatives straddle the machine words at every offset.

// One step of a brace-free alternative: a byte, "?", a set, "*", or "**/".
struct Step {
    char kind;  // 'c' byte, '?', '[' set, '*', 'd' any components with their "/"
    std::string bytes;
    bool negate = false;
};

std::vector<Step> steps_of(const std::string& alternative) {
    std::vector<std::string> components(1);
    bool in_set = false;  // a "/" in brackets separates nothing
    for (const char c : alternative) {
        if (c == '/' && !in_set) {
            components.emplace_back();
            continue;
        }
        components.back().push_back(c);
        in_set = c == '[' || (in_set && c != ']');
    }
    std::vector<Step> steps;
    bool separator_taken = false;
    for (std::size_t k = 0; k < components.size(); ++k) {
        if (k > 0 && !separator_taken) steps.push_back({'c', "/"});
        separator_taken = false;
        const std::string& component = components[k];
        if (component == "**") {
            separator_taken = k + 1 < components.size();
            steps.push_back({separator_taken ? 'd' : '*', ""});
            continue;
        }
        for (std::size_t i = 0; i < component.size(); ++i) {
            if (component[i] == '*' || component[i] == '?') {
                steps.push_back({component[i], ""});
            } else if (component[i] == '[') {
                const auto close = component.find(']', i + 2);
                const bool negate = component[i + 1] == '!';
                steps.push_back({'[', component.substr(i + 1 + negate, close - i - 1 - negate), negate});
                i = close;
            } else {
                steps.push_back({'c', std::string(1, component[i])});
            }
        }
    }
    return steps;
}

bool steps_match(const std::vector<Step>& steps, const std::string& path) {
    std::vector<std::vector<signed char>> memo(steps.size() + 1, std::vector<signed char>(path.size() + 1, -1));
    auto match = [&](auto& self, std::size_t i, std::size_t j) -> bool {
        if (i == steps.size()) return j == path.size();
        auto& known = memo[i][j];
        if (known >= 0) return known;
        const Step& step = steps[i];
        bool result = false;
        if (step.kind == '*') {
            result = self(self, i + 1, j) || (j < path.size() && self(self, i, j + 1));
        } else if (step.kind == 'd') {
            result = self(self, i + 1, j);
            for (std::size_t k = j; k < path.size() && !result; ++k)
                result = path[k] == '/' && self(self, i + 1, k + 1);
        } else if (j < path.size()) {
            const bool takes = step.kind == '?' || (step.kind == 'c' && step.bytes[0] == path[j]) ||
                               (step.kind == '[' && (step.bytes.find(path[j]) != std::string::npos) != step.negate);
            result = takes && self(self, i + 1, j + 1);
        }
        known = result;
        return result;
    };
    return match(match, 0, 0);
}

// A pattern of at most one brace group (no "," inside its brackets).
bool reference_matches(const std::string& pattern, const std::string& path) {
    const auto open = pattern.find('{');
    if (open == std::string::npos) return steps_match(steps_of(pattern), path);
    const auto close = pattern.find('}', open);
    std::string alternative;
    for (const char c : pattern.substr(open + 1, close - open - 1) + ",") {
        if (c != ',') {
            alternative.push_back(c);
            continue;
        }
        if (!alternative.empty() &&
            steps_match(steps_of(pattern.substr(0, open) + alternative + pattern.substr(close + 1)), path))
            return true;
        alternative.clear();
    }
    return false;
}

TEST(GlobSet, ManyPatternsInOneAutomatonAgreeWithTheRules) {
    const char* tokens[] = {"a", "b", "/", "*", "?", "**", "[ab]", "[!a]", "[/]", "{a,b/}", "{,a*}", "/**/"};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&](std::uint64_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % bound;
    };
    std::vector<std::string> patterns;
    for (int i = 0; i < 600; ++i) {
        std::string pattern;
        bool braced = false;
        // Mostly short patterns, some long enough to span machine words on their own.
        const std::uint64_t length = i % 50 == 0 ? 40 + next(60) : 1 + next(8);
        for (std::uint64_t k = 0; k < length; ++k) {
            std::string token = tokens[next(std::size(tokens))];
            if (token.front() == '{' && std::exchange(braced, true)) token = "a";
            pattern += token;
        }
        patterns.push_back(pattern);
    }
    std::vector<std::string> paths = {""};
    for (int i = 0; i < 300; ++i) {
        std::string path;
        for (std::uint64_t k = 0, n = next(14); k < n; ++k) path.push_back("ab/c"[next(4)]);
        paths.push_back(path);
    }

    for (const bool fast_paths : {true, false}) {
        for (const auto& pattern : patterns)
            for (const auto& path : paths)
                ASSERT_EQ(set_of({pattern}, fast_paths).matches(path), reference_matches(pattern, path))
                    << pattern << " on " << path << (fast_paths ? "" : " (general)");
    }

    // A few patterns at a time among all the others made unmatchable by a final
    // "z" (no path holds one) but still live as the path goes: each group puts
    // its patterns at other offsets in a long automaton.
    std::vector<Glob> fillers;
    for (const auto& pattern : patterns) fillers.push_back(Glob::compile(pattern + "z").value());
    for (int group = 0; group < 60; ++group) {
        std::vector<Glob> globs = fillers;
        std::vector<std::string> chosen;
        for (int k = 0; k < 4; ++k) {
            chosen.push_back(patterns[next(patterns.size())]);
            const auto at = static_cast<std::ptrdiff_t>(next(globs.size() + 1));
            globs.insert(globs.begin() + at, Glob::compile(chosen.back()).value());
        }
        const auto set = GlobSet::build(globs, group % 2 == 0);
        ASSERT_TRUE(set.has_value());
        for (const auto& path : paths) {
            bool any = false;
            for (const auto& pattern : chosen) any = any || reference_matches(pattern, path);
            ASSERT_EQ(set->matches(path), any) << path << " in group " << group;
        }
    }
}

// ---------------------------------------------------------------------------
// The automaton's bounds.

Glob glob_of(const std::string& pattern) { return Glob::compile(pattern).value(); }

// What a path may meet is the largest group of each class (side and length of
// the literal start or end) and the loose group together: groups of one class
// never add up, another class or the loose group does. Fast paths need no room.
TEST(GlobSet, PathBoundCountsTheLargestGroupOfEachClass) {
    constexpr std::size_t BOUND = GlobSet::MAX_PATH_POSITIONS;
    GlobSet::Builder builder;
    ASSERT_TRUE(builder.add(glob_of("a*")));    // starts with "a": 3 positions in the class of 1-byte starts
    ASSERT_TRUE(builder.add(glob_of("*z.x")));  // ends with "z.x": 5 in the class of 3-byte ends
    EXPECT_TRUE(builder.add(glob_of("*y.x"))) << "another group of that class, no larger, adds nothing";
    // The class of 1-byte starts grows to all the rest: "k", "?"s, and the position where it ends.
    const std::string filler = "k" + std::string(BOUND - 7, '?');
    ASSERT_TRUE(builder.add(glob_of(filler)));
    EXPECT_TRUE(builder.add(glob_of("a?"))) << "the group of \"a\" stays below the largest of its class";
    EXPECT_TRUE(builder.add(glob_of("*w.x")));
    EXPECT_FALSE(builder.add(glob_of("k*"))) << "the largest group of its class grows";
    EXPECT_FALSE(builder.add(glob_of("*vv.x"))) << "a class of its own";
    EXPECT_FALSE(builder.add(glob_of("*q*"))) << "the loose group, which every path runs";
    EXPECT_FALSE(builder.add(glob_of("{kept.bin,*b}")));  // nothing of a refused glob stays
    EXPECT_FALSE(builder.add(glob_of("*[!xy][xy]q")));     // its sets neither
    EXPECT_TRUE(builder.add(glob_of("b[xy][!xy]*")));
    EXPECT_TRUE(builder.add(glob_of(filler)));              // the same alternative again costs nothing
    // Exact paths (also as Ignore writes them, metacharacters in brackets), "*.ext" and "dir/**" need no room.
    for (const char* pattern : {"exact.bin", "*.log", "Saved/**", "Movies/*", "[[]x][*].pak", "{one,two}.txt"})
        EXPECT_TRUE(builder.add(glob_of(pattern))) << pattern;

    const GlobSet set = std::move(builder).finish();
    EXPECT_TRUE(set.matches("k" + std::string(BOUND - 7, 'x')));
    for (const char* path : {"exact.bin", "a/b.log", "Saved/x", "Movies/a/b", "[x]*.pak", "two.txt", "ab", "a/z.x",
                             "y.x", "aq", "w.x", "bxz", "by/"})
        EXPECT_TRUE(set.matches(path)) << path;
    for (const char* path : {"kx", "kept.bin", "b", "[x]y.pak", "q", "vv.x", "z.y", "zxq", "byy"})
        EXPECT_FALSE(set.matches(path)) << path;
    EXPECT_FALSE(GlobSet::build({glob_of("k" + std::string(BOUND - 2, '?')), glob_of("*b")}).has_value());
}

// All groups together hold at most MAX_AUTOMATON_POSITIONS: patterns that no
// path meets together fit up to it, and each still matches its own paths.
TEST(GlobSet, AutomatonBoundHoldsEveryGroup) {
    constexpr std::size_t PER_GLOB = 4096;  // positions: 4,094 instructions after a 1-byte name, and the end
    const std::size_t fit = GlobSet::MAX_AUTOMATON_POSITIONS / PER_GLOB;
    auto name = [](std::size_t i) { return "n" + std::to_string(100000 + i) + "/"; };
    GlobSet::Builder builder;
    std::size_t taken = 0;
    while (builder.add(glob_of(name(taken) + std::string(PER_GLOB - 1 - name(taken).size(), '?')))) ++taken;
    EXPECT_EQ(taken, fit);
    EXPECT_TRUE(builder.add(glob_of("*.log"))) << "fast paths need no room";
    const GlobSet set = std::move(builder).finish();
    for (const std::size_t i : {std::size_t{0}, fit / 2, fit - 1}) {
        const std::string path = name(i) + std::string(PER_GLOB - 1 - name(i).size(), 'x');
        EXPECT_TRUE(set.matches(path)) << i;
        EXPECT_FALSE(set.matches(path + "x")) << i;
    }
    EXPECT_FALSE(set.matches(name(fit) + std::string(PER_GLOB - 1 - name(fit).size(), 'x')));
}

// A stop while the set is made ends it with the set that matches nothing.
TEST(GlobSet, StoppedFinishMatchesNothing) {
    GlobSet::Builder builder;
    ASSERT_TRUE(builder.add(glob_of("a*b")));
    StopSource stop;
    stop.request_stop();
    EXPECT_FALSE(std::move(builder).finish(stop.get_token()).matches("ab"));
}

}  // namespace
}  // namespace qv
