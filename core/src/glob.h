#pragma once
// Glob patterns matched against whole relative paths ("/" separators), byte by
// byte and with case. All patterns of a set are combined into one matcher that
// tests a path once; the set never changes after it is built, so one instance
// can be shared by any number of threads.
//
// Syntax: "*" any run of bytes ("/" included), "?" exactly one byte, "**" as a
// whole component any number of components (zero included), "**" inside a
// component like "*", "{a,b}" alternatives (empty ones are dropped, nesting is
// refused), "[...]" one byte from a set with ranges and a leading "!" or "^" to
// negate. No escape character: every other byte is itself.
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qv {

// Why a pattern did not compile.
struct GlobError {
    std::string message;
};

namespace glob_detail {

enum class OpKind : std::uint8_t {
    Byte,     // one given byte
    AnyByte,  // "?"
    ByteSet,  // "[...]": index into the set table
    Star,     // any run of bytes
    AnyDirs,  // zero or more whole components with their "/": what "**/" stands for
};

struct Op {
    OpKind kind;
    std::uint8_t byte = 0;
    std::uint32_t set = 0;
};

// 256 bits, one per byte value.
struct ByteSet {
    std::uint64_t bits[4] = {};
    bool has(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1u; }
    void add(unsigned char b) { bits[b >> 6] |= std::uint64_t{1} << (b & 63); }
};

// One brace-free alternative of a pattern as a flat instruction list.
struct Program {
    std::vector<Op> ops;
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

}  // namespace glob_detail

// One pattern, compiled on its own; keeps the text it was compiled from.
class Glob {
public:
    // Patterns whose brace alternatives multiply beyond this are refused.
    static constexpr std::size_t MAX_EXPANSIONS = 1024;
    static constexpr std::size_t MAX_EXPANDED_OPS = std::size_t{1} << 20;

    // `max_ops` also refuses, before making them all, a pattern whose brace
    // alternatives spell more instructions than that (op_count, which merges
    // "**" runs, may come out lower): a caller's budget across many patterns.
    static std::expected<Glob, GlobError> compile(std::string_view text,
                                                  std::size_t max_ops = std::numeric_limits<std::size_t>::max());

    const std::string& text() const { return text_; }
    // Instructions over all brace alternatives: what the compiled form costs.
    std::size_t op_count() const;

private:
    friend class GlobSet;
    Glob() = default;

    std::string text_;
    std::vector<glob_detail::Program> programs_;  // none when every brace alternative was empty
    std::vector<glob_detail::ByteSet> sets_;
};

// Several globs combined; a path matches the set when it matches any of them.
class GlobSet {
public:
    GlobSet() = default;  // matches nothing

    // Combines `globs` in order. With `fast_paths` off every glob goes through the
    // general automaton; tests use that to check the fast paths against it.
    static std::expected<GlobSet, GlobError> build(std::vector<Glob> globs, bool fast_paths = true);

    bool matches(std::string_view path) const;

    const std::vector<Glob>& globs() const { return globs_; }

private:
    // One automaton state for the combined patterns; `next` is the state after it.
    enum class StateKind : std::uint8_t { Byte, AnyByte, ByteSet, Star, DirsEntry, DirsLoop, Match };
    struct State {
        StateKind kind;
        std::uint8_t byte = 0;
        std::uint32_t next = 0;
        std::uint32_t set = 0;
    };

    bool add_program(const glob_detail::Program& program);
    bool try_fast_path(const glob_detail::Program& program);
    bool run_automaton(std::string_view path) const;

    std::vector<Glob> globs_;

    // Fast paths for the common shapes: exact paths, "*.ext", and "dir/**" (or "dir/*").
    glob_detail::StringSet literals_;
    glob_detail::StringSet extensions_;   // text after the last "."
    glob_detail::StringSet dir_prefixes_; // with their trailing "/"
    std::size_t longest_dir_prefix_ = 0;

    std::vector<State> states_;
    std::vector<glob_detail::ByteSet> sets_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace qv
