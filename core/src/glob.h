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
#include <utility>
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
//
// Exact paths, "*.ext" and "dir/**" (or "dir/*") are looked up by hashing and
// cost the same however many there are. Every other pattern joins one
// automaton of positions (an instruction each, plus one where an alternative
// ends), simulated 64 positions to a machine word. Its size is capped, so
// whatever the patterns hold, each byte of a path costs at most one step per
// 64 positions, and a thread's work space is a few bits per position.
class GlobSet {
public:
    static constexpr std::size_t MAX_AUTOMATON_POSITIONS = std::size_t{1} << 16;

    GlobSet() = default;  // matches nothing

    // Takes globs one at a time; what it makes never changes.
    class Builder;

    // `globs` in order; an error when they do not fit the automaton.
    static std::expected<GlobSet, GlobError> build(const std::vector<Glob>& globs, bool fast_paths = true);

    bool matches(std::string_view path) const;

private:
    // Per 64 positions: which loop on any byte ("*", and the components of
    // "**/"), which are a "*" that ends its alternative, and which end one.
    struct Word {
        std::uint64_t star = 0;
        std::uint64_t dirs = 0;
        std::uint64_t tail_star = 0;
        std::uint64_t accept = 0;
    };

    bool run_automaton(std::string_view path) const;

    // Fast paths for the common shapes: exact paths, "*.ext", and "dir/**" (or "dir/*").
    glob_detail::StringSet literals_;
    glob_detail::StringSet extensions_;   // text after the last "."
    glob_detail::StringSet dir_prefixes_; // with their trailing "/"
    std::size_t longest_dir_prefix_ = 0;

    std::size_t words_ = 0;
    std::vector<std::uint64_t> forward_;  // per byte value, a row of words_: the positions that byte enters
    std::vector<Word> masks_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> start_;  // the live words before the first byte
    bool start_accepts_all_ = false;
};

class GlobSet::Builder {
public:
    // With `fast_paths` off every glob goes through the automaton; tests use
    // that to check the fast paths against it.
    explicit Builder(bool fast_paths = true) : fast_paths_(fast_paths) {}

    // Adds every alternative of `glob`, or nothing and false when they would
    // take the automaton beyond MAX_AUTOMATON_POSITIONS.
    bool add(const Glob& glob);
    GlobSet finish() &&;

private:
    enum class Kind : std::uint8_t { Byte, AnyByte, ByteSet, Star, Dirs, Accept };
    struct Position {
        Kind kind;
        std::uint8_t byte = 0;
        std::uint32_t set = 0;  // into sets_
    };

    bool fast_paths_;
    GlobSet set_;  // the fast paths, filled as globs come
    std::vector<Position> positions_;
    std::vector<glob_detail::ByteSet> sets_;
    std::vector<std::uint32_t> starts_;
    glob_detail::StringSet seen_;  // alternatives already in the automaton cost nothing again
};

}  // namespace qv
