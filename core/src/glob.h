#pragma once
// Glob patterns matched against whole relative paths ("/" separators), byte by
// byte and with case. All patterns of a set are combined into one matcher; the
// set never changes after it is built, so one instance can be shared by any
// number of threads.
//
// Syntax: "*" any run of bytes ("/" included), "?" exactly one byte, "**" as a
// whole component any number of components (zero included), "**" inside a
// component like "*", "{a,b}" alternatives (empty ones are dropped, nesting is
// refused), "[...]" one byte from a set with ranges and a leading "!" or "^" to
// negate. No escape character: every other byte is itself.
#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/stop.h"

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
    bool operator==(const ByteSet&) const = default;
};

struct ByteSetHash {
    std::size_t operator()(const ByteSet& set) const {
        std::uint64_t h = 0;
        for (const auto word : set.bits) h = (h ^ word) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// One brace-free alternative of a pattern as a flat instruction list.
struct Program {
    std::vector<Op> ops;
};

// Texts kept end to end in one buffer, each after its length, and found
// through an open-addressed table of 8 bytes a slot: some 20 bytes a text
// besides its own, where a set of nodes takes some 70 and an allocation each,
// so that hundreds of thousands of exact paths load fast.
class TextSet {
public:
    bool contains(std::string_view text) const;
    void insert(std::string_view text);
    bool empty() const { return used_ == 0; }

private:
    struct Slot {
        std::uint32_t tag = 0;    // the upper half of the text's hash
        std::uint32_t where = 0;  // 1 + the offset of its length in texts_; 0: free
    };
    std::string_view text_at(std::uint32_t where) const;
    std::size_t slot_of(std::string_view text, std::uint64_t hash) const;

    std::string texts_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Where patterns that share a literal start (or end) of one length are kept:
// the side and that length make the class, the text's hash the key.
class GroupIndex {
public:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    std::uint32_t find(std::uint16_t anchor_class, std::uint64_t hash) const;
    // The group for the key, made as `next` when there is none.
    std::uint32_t find_or_add(std::uint16_t anchor_class, std::uint64_t hash, std::uint32_t next);
    bool empty() const { return used_ == 0; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t group = 0;
        std::uint16_t anchor = 0;  // the class + 1; 0: free
    };
    std::size_t slot_of(std::uint16_t anchor_class, std::uint64_t hash) const;

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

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
// cost the same however many there are. Every other pattern becomes a run of
// positions in one automaton (an instruction each, plus one where an
// alternative ends), simulated 64 positions to a machine word. Patterns are
// grouped by a literal start or end of theirs (up to MAX_ANCHOR bytes), or
// into one loose group when they have neither; a path runs only the groups
// whose start or end it has, and the loose one. Whatever the patterns hold:
// - any one path meets at most MAX_PATH_POSITIONS positions: the largest group
//   of each class (side and length) and the loose group together stay within
//   it, so each byte of a path costs at most one step per 64 of them;
// - the automaton holds at most MAX_AUTOMATON_POSITIONS positions, a few bytes
//   each, and its lookup table a bit per position and class of bytes that the
//   patterns tell apart (a few dozen in practice, 256 at most).
class GlobSet {
public:
    static constexpr std::size_t MAX_PATH_POSITIONS = std::size_t{1} << 16;
    static constexpr std::size_t MAX_AUTOMATON_POSITIONS = std::size_t{1} << 20;
    static constexpr std::size_t MAX_ANCHOR = 128;

    GlobSet() = default;  // matches nothing

    // Takes globs one at a time; what it makes never changes.
    class Builder;

    // `globs` in order; an error when they do not fit the automaton.
    static std::expected<GlobSet, GlobError> build(const std::vector<Glob>& globs, bool fast_paths = true);

    bool matches(std::string_view path) const;

private:
    // Per 64 positions: which loop on any byte ("*", and the components of
    // "**/"), which are a "*" that ends its alternative, which end one, and
    // which any byte enters (those after a "?").
    struct Word {
        std::uint64_t star = 0;
        std::uint64_t dirs = 0;
        std::uint64_t tail_star = 0;
        std::uint64_t accept = 0;
        std::uint64_t any = 0;
    };
    // The live words of a group's patterns before the first byte, in starts_.
    struct Group {
        std::uint32_t first_start = 0;
        std::uint32_t start_count = 0;
        bool accepts_all = false;
    };

    bool run_automaton(std::string_view path) const;

    // Fast paths for the common shapes: exact paths, "*.ext", and "dir/**" (or "dir/*").
    glob_detail::TextSet literals_;
    glob_detail::TextSet extensions_;   // text after the last "."
    glob_detail::TextSet dir_prefixes_; // with their trailing "/"
    std::size_t longest_dir_prefix_ = 0;

    std::size_t words_ = 0;
    std::array<std::uint8_t, 256> byte_class_{};
    std::vector<std::uint64_t> forward_;  // per byte class, a row of words_: the positions that byte enters
    std::vector<Word> masks_;
    std::vector<Group> groups_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> starts_;
    glob_detail::GroupIndex index_;
    std::uint32_t loose_ = glob_detail::GroupIndex::NONE;
    // Which lengths of literal start (index 0) and end (index 1) some group has; bit L for length L.
    std::array<std::array<std::uint64_t, (MAX_ANCHOR + 64) / 64>, 2> anchor_lengths_{};
};

class GlobSet::Builder {
public:
    // With `fast_paths` off every glob goes through the automaton; tests use
    // that to check the fast paths against it.
    explicit Builder(bool fast_paths = true) : fast_paths_(fast_paths) {}

    // Adds every alternative of `glob`, or nothing and false when they would
    // take the automaton beyond one of its bounds.
    bool add(const Glob& glob);
    // A stop request ends the work early with the set that matches nothing.
    GlobSet finish(const StopToken& stop = {}) &&;

private:
    enum class Kind : std::uint8_t { Byte, AnyByte, ByteSet, Star, Dirs, Accept };
    struct Position {
        Kind kind;
        std::uint8_t byte = 0;
        std::uint32_t set = 0;  // into sets_
    };
    // One alternative taken into the automaton: its positions in pool_.
    struct Alternative {
        std::uint32_t group;
        std::uint32_t first;
        std::uint32_t size;
    };
    struct PendingGroup {
        std::uint16_t anchor_class;
        std::size_t size = 0;  // positions
    };

    std::uint32_t intern(const glob_detail::ByteSet& set);

    // A group's class and the hash of its literal start or end.
    struct GroupKey {
        std::uint16_t anchor_class;
        std::uint64_t hash;
        bool operator==(const GroupKey&) const = default;
    };
    struct GroupKeyHash {
        std::size_t operator()(const GroupKey& key) const {
            return static_cast<std::size_t>(key.hash ^ (std::uint64_t{key.anchor_class} * 0x9E3779B97F4A7C15ull));
        }
    };
    static constexpr std::size_t NO_PENDING = std::numeric_limits<std::size_t>::max();

    bool fast_paths_;
    GlobSet set_;  // the fast paths and the group index, filled as globs come
    std::vector<Position> pool_;
    std::vector<Alternative> alternatives_;
    std::vector<PendingGroup> groups_;
    std::vector<glob_detail::ByteSet> sets_;
    std::unordered_map<glob_detail::ByteSet, std::uint32_t, glob_detail::ByteSetHash> set_ids_;
    // Per class (side and length, then the loose group), its largest group; their sum is what a path may meet.
    std::vector<std::size_t> class_max_ = std::vector<std::size_t>(2 * MAX_ANCHOR + 1, 0);
    std::size_t path_bound_ = 0;
    // While a glob is added: what it would add to groups and to the largest group of classes.
    std::unordered_map<GroupKey, std::size_t, GroupKeyHash> pending_growth_;
    std::vector<std::size_t> pending_max_ = std::vector<std::size_t>(2 * MAX_ANCHOR + 1, NO_PENDING);
    std::vector<std::uint16_t> touched_classes_;
    glob_detail::TextSet seen_;  // alternatives already in the automaton cost nothing again
};

}  // namespace qv
