#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../src/glob.h"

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

TEST(GlobSet, MatchesWhenAnyPatternMatchesAndKeepsTexts) {
    const GlobSet set = set_of({"*.log", "Saved/**", "exact.bin", "a/**/b", "[xy].dat"});
    for (const char* path : {"x/y.log", "Saved/a", "exact.bin", "a/q/b", "y.dat"}) EXPECT_TRUE(set.matches(path)) << path;
    for (const char* path : {"Saved", "sub/exact.bin", "a/q", "z.dat"}) EXPECT_FALSE(set.matches(path)) << path;

    std::vector<std::string> texts;
    for (const auto& glob : set.globs()) texts.push_back(glob.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"*.log", "Saved/**", "exact.bin", "a/**/b", "[xy].dat"}));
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

}  // namespace
}  // namespace qv
