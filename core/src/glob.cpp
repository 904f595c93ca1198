#include "glob.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qv {

using glob_detail::ByteSet;
using glob_detail::Op;
using glob_detail::OpKind;
using glob_detail::Program;

namespace {

std::unexpected<GlobError> fail(std::string message) { return std::unexpected(GlobError{std::move(message)}); }

bool is_byte(const Op& op, unsigned char b) { return op.kind == OpKind::Byte && op.byte == b; }

// A pattern before its braces are expanded: a sequence of ops and brace groups.
struct Parsed {
    struct Piece {
        bool is_group = false;
        Op op{OpKind::Byte};
        std::size_t group = 0;
    };
    std::vector<Piece> pieces;
    std::vector<std::vector<std::vector<Op>>> groups;  // group -> non-empty alternatives -> ops
    std::vector<ByteSet> sets;
};

// Parses the set that starts at `i` (just after "["); returns the index after its "]".
// A "]" right after the opening (or after the negation mark) is a member, as is a
// "-" that cannot form a range. Every other byte inside is itself, metacharacters included.
std::expected<std::size_t, GlobError> parse_set(std::string_view text, std::size_t i, ByteSet& out) {
    const std::size_t n = text.size();
    bool negate = false;
    if (i < n && (text[i] == '!' || text[i] == '^')) {
        negate = true;
        ++i;
    }
    ByteSet set;
    for (bool first = true;; first = false) {
        if (i >= n) return fail("unclosed character class");
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ']' && !first) {
            ++i;
            break;
        }
        if (i + 2 < n && text[i + 1] == '-' && text[i + 2] != ']') {
            const auto hi = static_cast<unsigned char>(text[i + 2]);
            if (c > hi) return fail("invalid range in character class");
            for (unsigned b = c; b <= hi; ++b) set.add(static_cast<unsigned char>(b));
            i += 3;
        } else {
            set.add(c);
            ++i;
        }
    }
    if (negate)
        for (auto& word : set.bits) word = ~word;
    out = set;
    return i;
}

std::expected<Parsed, GlobError> parse(std::string_view text) {
    Parsed parsed;
    bool in_group = false;
    std::vector<std::vector<Op>> alternatives;
    std::vector<Op> current;

    auto emit = [&](Op op) {
        if (in_group)
            current.push_back(op);
        else
            parsed.pieces.push_back({false, op, 0});
    };
    // An empty alternative stands for nothing, so it is not kept.
    auto end_alternative = [&] {
        if (!current.empty()) alternatives.push_back(std::move(current));
        current.clear();
    };

    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '*':
            emit({OpKind::Star});
            ++i;
            break;
        case '?':
            emit({OpKind::AnyByte});
            ++i;
            break;
        case '[': {
            ByteSet set;
            auto end = parse_set(text, i + 1, set);
            if (!end) return std::unexpected(end.error());
            if (parsed.sets.size() >= std::numeric_limits<std::uint32_t>::max()) return fail("too many character classes");
            emit({OpKind::ByteSet, 0, static_cast<std::uint32_t>(parsed.sets.size())});
            parsed.sets.push_back(set);
            i = *end;
            break;
        }
        case '{':
            // Nesting is refused rather than guessed at: a refused line ignores nothing.
            if (in_group) return fail("nested braces");
            in_group = true;
            ++i;
            break;
        case ',':
            if (in_group)
                end_alternative();
            else
                emit({OpKind::Byte, c});
            ++i;
            break;
        case '}':
            if (in_group) {
                end_alternative();
                parsed.pieces.push_back({true, {OpKind::Byte}, parsed.groups.size()});
                parsed.groups.push_back(std::move(alternatives));
                alternatives.clear();
                in_group = false;
            } else {
                emit({OpKind::Byte, c});
            }
            ++i;
            break;
        default:
            emit({OpKind::Byte, c});
            ++i;
            break;
        }
    }
    if (in_group) return fail("unclosed brace");
    return parsed;
}

// All brace-free alternatives of the pattern, in order.
std::expected<std::vector<std::vector<Op>>, GlobError> expand(const Parsed& parsed, std::size_t text_size,
                                                             std::size_t budget) {
    const std::size_t max_ops = std::min(std::max(Glob::MAX_EXPANDED_OPS, text_size), budget);
    std::vector<std::vector<Op>> out(1);
    std::size_t total_ops = 0;
    for (const auto& piece : parsed.pieces) {
        if (!piece.is_group) {
            for (auto& e : out) e.push_back(piece.op);
            total_ops += out.size();
        } else {
            const auto& alternatives = parsed.groups[piece.group];
            if (alternatives.empty()) return std::vector<std::vector<Op>>{};  // a group of empty alternatives matches nothing
            if (out.size() > Glob::MAX_EXPANSIONS / alternatives.size()) return fail("too many brace alternatives");
            std::vector<std::vector<Op>> next;
            next.reserve(out.size() * alternatives.size());
            total_ops = 0;
            for (const auto& prefix : out) {
                for (const auto& alternative : alternatives) {
                    total_ops += prefix.size() + alternative.size();
                    if (total_ops > max_ops) return fail("pattern too large after brace expansion");
                    auto& e = next.emplace_back(prefix);
                    e.insert(e.end(), alternative.begin(), alternative.end());
                }
            }
            out = std::move(next);
        }
        if (total_ops > max_ops) return fail("pattern too large after brace expansion");
    }
    return out;
}

// Appends `op`, merging runs that match the same language: "**" is one star,
// and a star absorbs an adjacent "any components" step.
void push_merged(std::vector<Op>& ops, Op op) {
    if (!ops.empty() && (op.kind == OpKind::Star || op.kind == OpKind::AnyDirs)) {
        Op& last = ops.back();
        if (last.kind == OpKind::Star) return;
        if (last.kind == OpKind::AnyDirs) {
            if (op.kind == OpKind::Star) last = op;
            return;
        }
    }
    ops.push_back(op);
}

// Resolves "**" components: "**/" at the start or "/**/" inside stands for any
// number of whole components (zero included), a trailing "/**" for everything below.
Program lower(const std::vector<Op>& flat) {
    std::vector<std::pair<std::size_t, std::size_t>> components;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        if (is_byte(flat[i], '/')) {
            components.emplace_back(begin, i);
            begin = i + 1;
        }
    }
    components.emplace_back(begin, flat.size());

    Program program;
    bool separator_taken = false;
    for (std::size_t k = 0; k < components.size(); ++k) {
        const auto [from, to] = components[k];
        if (k > 0 && !separator_taken) push_merged(program.ops, {OpKind::Byte, '/'});
        separator_taken = false;
        const bool double_star =
            to - from == 2 && flat[from].kind == OpKind::Star && flat[from + 1].kind == OpKind::Star;
        if (double_star) {
            if (k + 1 < components.size()) {
                push_merged(program.ops, {OpKind::AnyDirs});
                separator_taken = true;  // the "/" after it belongs to the step
            } else {
                push_merged(program.ops, {OpKind::Star});
            }
        } else {
            for (std::size_t i = from; i < to; ++i) push_merged(program.ops, flat[i]);
        }
    }
    return program;
}

struct SparseSet {
    std::vector<std::uint32_t> dense;
    std::vector<std::uint32_t> sparse;
    std::uint32_t size = 0;

    void prepare(std::size_t capacity) {
        if (sparse.size() < capacity) {
            sparse.resize(capacity);
            dense.resize(capacity);
        }
        size = 0;
    }
    bool contains(std::uint32_t x) const {
        const std::uint32_t i = sparse[x];
        return i < size && dense[i] == x;
    }
    void insert(std::uint32_t x) {
        sparse[x] = size;
        dense[size++] = x;
    }
};

// Per-thread work space of the automaton, so that a shared set needs no lock.
struct Scratch {
    SparseSet a;
    SparseSet b;
    std::vector<std::uint32_t> stack;
};

}  // namespace

std::expected<Glob, GlobError> Glob::compile(std::string_view text, std::size_t max_ops) {
    auto parsed = parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto expansions = expand(*parsed, text.size(), max_ops);
    if (!expansions) return std::unexpected(expansions.error());

    Glob glob;
    glob.text_ = std::string(text);
    glob.programs_.reserve(expansions->size());
    for (const auto& flat : *expansions) glob.programs_.push_back(lower(flat));
    glob.sets_ = std::move(parsed->sets);
    return glob;
}

std::size_t Glob::op_count() const {
    std::size_t count = 0;
    for (const Program& program : programs_) count += program.ops.size();
    return count;
}

std::expected<GlobSet, GlobError> GlobSet::build(std::vector<Glob> globs, bool fast_paths) {
    GlobSet set;
    for (const auto& glob : globs) {
        if (glob.sets_.size() > std::numeric_limits<std::uint32_t>::max() - set.sets_.size())
            return std::unexpected(GlobError{"too many character classes"});
        const auto set_offset = static_cast<std::uint32_t>(set.sets_.size());
        set.sets_.insert(set.sets_.end(), glob.sets_.begin(), glob.sets_.end());
        for (Program program : glob.programs_) {
            if (fast_paths && set.try_fast_path(program)) continue;
            for (auto& op : program.ops)
                if (op.kind == OpKind::ByteSet) op.set += set_offset;
            if (!set.add_program(program)) return std::unexpected(GlobError{"too many patterns"});
        }
    }
    set.globs_ = std::move(globs);
    return set;
}

bool GlobSet::try_fast_path(const Program& program) {
    const auto& ops = program.ops;
    auto literal = [&](std::size_t from, std::size_t to, std::string& out) {
        for (std::size_t i = from; i < to; ++i) {
            if (ops[i].kind != OpKind::Byte) return false;
            out.push_back(static_cast<char>(ops[i].byte));
        }
        return true;
    };
    std::string text;
    if (literal(0, ops.size(), text)) {
        literals_.insert(std::move(text));
        return true;
    }
    text.clear();
    // "*.ext": the path ends in ".ext" exactly when the text after its last "." is "ext".
    if (ops.size() >= 2 && ops[0].kind == OpKind::Star && is_byte(ops[1], '.') && literal(2, ops.size(), text) &&
        text.find('.') == std::string::npos) {
        extensions_.insert(std::move(text));
        return true;
    }
    text.clear();
    // "dir/**" and "dir/*" both mean: starts with "dir/".
    if (ops.size() >= 2 && ops.back().kind == OpKind::Star && is_byte(ops[ops.size() - 2], '/') &&
        literal(0, ops.size() - 1, text)) {
        longest_dir_prefix_ = std::max(longest_dir_prefix_, text.size());
        dir_prefixes_.insert(std::move(text));
        return true;
    }
    return false;
}

bool GlobSet::add_program(const Program& program) {
    const std::size_t needed = program.ops.size() * 2 + 1;
    if (states_.size() + needed >= std::numeric_limits<std::uint32_t>::max()) return false;
    const auto start = static_cast<std::uint32_t>(states_.size());
    for (const Op& op : program.ops) {
        const auto here = static_cast<std::uint32_t>(states_.size());
        switch (op.kind) {
        case OpKind::Byte:
            states_.push_back({StateKind::Byte, op.byte, here + 1, 0});
            break;
        case OpKind::AnyByte:
            states_.push_back({StateKind::AnyByte, 0, here + 1, 0});
            break;
        case OpKind::ByteSet:
            states_.push_back({StateKind::ByteSet, 0, here + 1, op.set});
            break;
        case OpKind::Star:
            states_.push_back({StateKind::Star, 0, here + 1, 0});
            break;
        case OpKind::AnyDirs:
            // Entry: skip the step, or enter its loop (the next state); the loop
            // consumes any byte and leaves only through a "/".
            states_.push_back({StateKind::DirsEntry, 0, here + 2, 0});
            states_.push_back({StateKind::DirsLoop, 0, here + 2, 0});
            break;
        }
    }
    states_.push_back({StateKind::Match, 0, 0, 0});
    starts_.push_back(start);
    return true;
}

bool GlobSet::matches(std::string_view path) const {
    if (!literals_.empty() && literals_.contains(path)) return true;
    if (!extensions_.empty()) {
        const auto dot = path.rfind('.');
        if (dot != std::string_view::npos && extensions_.contains(path.substr(dot + 1))) return true;
    }
    if (!dir_prefixes_.empty()) {
        // Only slashes within the longest prefix can end one: the cost stays bounded
        // by the patterns, however long the path.
        for (auto slash = path.find('/'); slash != std::string_view::npos && slash < longest_dir_prefix_;
             slash = path.find('/', slash + 1))
            if (dir_prefixes_.contains(path.substr(0, slash + 1))) return true;
    }
    return run_automaton(path);
}

// Runs all general patterns at once over the path's bytes, keeping the set of
// live states: time is bounded by path length times state count, whatever the patterns.
bool GlobSet::run_automaton(std::string_view path) const {
    if (starts_.empty()) return false;
    thread_local Scratch scratch;
    SparseSet* current = &scratch.a;
    SparseSet* next = &scratch.b;
    current->prepare(states_.size());
    next->prepare(states_.size());
    auto& stack = scratch.stack;

    // Adds `s` and the states reachable from it without input; true once a star
    // that ends its pattern is live, since that pattern then matches whatever follows.
    auto add = [&](SparseSet& set, std::uint32_t s) {
        stack.clear();
        stack.push_back(s);
        while (!stack.empty()) {
            const std::uint32_t x = stack.back();
            stack.pop_back();
            if (set.contains(x)) continue;
            set.insert(x);
            const State& state = states_[x];
            if (state.kind == StateKind::Star) {
                if (states_[state.next].kind == StateKind::Match) return true;
                stack.push_back(state.next);
            } else if (state.kind == StateKind::DirsEntry) {
                stack.push_back(x + 1);
                stack.push_back(state.next);
            }
        }
        return false;
    };

    for (const auto s : starts_)
        if (add(*current, s)) return true;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        next->size = 0;
        for (std::uint32_t i = 0; i < current->size; ++i) {
            const std::uint32_t x = current->dense[i];
            const State& state = states_[x];
            bool accept_all = false;
            switch (state.kind) {
            case StateKind::Byte:
                if (c == state.byte) accept_all = add(*next, state.next);
                break;
            case StateKind::AnyByte:
                accept_all = add(*next, state.next);
                break;
            case StateKind::ByteSet:
                if (sets_[state.set].has(c)) accept_all = add(*next, state.next);
                break;
            case StateKind::Star:
                accept_all = add(*next, x);
                break;
            case StateKind::DirsLoop:
                accept_all = add(*next, x) || (c == '/' && add(*next, state.next));
                break;
            case StateKind::DirsEntry:
            case StateKind::Match:
                break;
            }
            if (accept_all) return true;
        }
        std::swap(current, next);
        if (current->size == 0) return false;
    }
    for (std::uint32_t i = 0; i < current->size; ++i)
        if (states_[current->dense[i]].kind == StateKind::Match) return true;
    return false;
}

}  // namespace qv
