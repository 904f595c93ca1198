#include "glob.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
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
    // Counted before anything is made, so that a refusal costs no more than reading the pattern.
    std::size_t count = 1;
    std::size_t total_ops = 0;
    for (const auto& piece : parsed.pieces) {
        if (!piece.is_group) {
            total_ops += count;
        } else {
            const auto& alternatives = parsed.groups[piece.group];
            if (alternatives.empty()) return std::vector<std::vector<Op>>{};  // a group of empty alternatives matches nothing
            if (count > Glob::MAX_EXPANSIONS / alternatives.size()) return fail("too many brace alternatives");
            std::size_t alternative_ops = 0;
            for (const auto& alternative : alternatives) alternative_ops += alternative.size();
            // Every alternative follows every expansion so far.
            total_ops = total_ops * alternatives.size() + count * alternative_ops;
            count *= alternatives.size();
        }
        if (total_ops > max_ops) return fail("pattern too large after brace expansion");
    }

    std::vector<std::vector<Op>> out(1);
    for (const auto& piece : parsed.pieces) {
        if (!piece.is_group) {
            for (auto& e : out) e.push_back(piece.op);
            continue;
        }
        std::vector<std::vector<Op>> next;
        next.reserve(out.size() * parsed.groups[piece.group].size());
        for (const auto& prefix : out) {
            for (const auto& alternative : parsed.groups[piece.group]) {
                auto& e = next.emplace_back(prefix);
                e.insert(e.end(), alternative.begin(), alternative.end());
            }
        }
        out = std::move(next);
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

// The fast-path shapes: an exact path, "*.ext" (the text after the path's last
// "."), and "dir/**" or "dir/*" (the path starts with "dir/").
enum class FastKind { Literal, Extension, DirPrefix };

// The shape of `program` when a fast path takes it, with its text put in `text`.
std::optional<FastKind> fast_shape(const Program& program, std::string* text = nullptr) {
    const auto& ops = program.ops;
    auto literal = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (ops[i].kind != OpKind::Byte) return false;
        if (text) {
            text->clear();
            for (std::size_t i = from; i < to; ++i) text->push_back(static_cast<char>(ops[i].byte));
        }
        return true;
    };
    auto has_dot = [&](std::size_t from) {
        return std::ranges::any_of(ops.begin() + static_cast<std::ptrdiff_t>(from), ops.end(),
                                   [](const Op& op) { return is_byte(op, '.'); });
    };
    if (literal(0, ops.size())) return FastKind::Literal;
    if (ops.size() >= 2 && ops[0].kind == OpKind::Star && is_byte(ops[1], '.') && !has_dot(2) && literal(2, ops.size()))
        return FastKind::Extension;
    if (ops.size() >= 2 && ops.back().kind == OpKind::Star && is_byte(ops[ops.size() - 2], '/') &&
        literal(0, ops.size() - 1))
        return FastKind::DirPrefix;
    return std::nullopt;
}

// What tells two alternatives apart: each instruction with its byte or set.
std::string program_key(const Program& program, const std::vector<ByteSet>& sets) {
    std::string key;
    for (const Op& op : program.ops) {
        key.push_back(static_cast<char>(op.kind));
        if (op.kind == OpKind::Byte) key.push_back(static_cast<char>(op.byte));
        if (op.kind == OpKind::ByteSet) key.append(reinterpret_cast<const char*>(sets[op.set].bits), sizeof(ByteSet::bits));
    }
    return key;
}

// Each thread's work space: two sets of live positions, each as dense words and
// the list of its nonzero ones. All words are zero between calls.
struct Scratch {
    std::vector<std::uint64_t> words[2];
    std::vector<std::uint32_t> live[2];
};

}  // namespace

std::expected<Glob, GlobError> Glob::compile(std::string_view text, std::size_t max_ops) {
    // Most lines are exact paths: with no metacharacter there is nothing to parse.
    if (text.find_first_of("*?[{") == std::string_view::npos) {
        if (text.size() > max_ops) return fail("pattern too large after brace expansion");
        Glob glob;
        glob.text_ = std::string(text);
        Program& program = glob.programs_.emplace_back();
        program.ops.reserve(text.size());
        for (const char c : text) program.ops.push_back({OpKind::Byte, static_cast<std::uint8_t>(c)});
        return glob;
    }
    auto parsed = parse(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto expansions = expand(*parsed, text.size(), max_ops);
    if (!expansions) return std::unexpected(expansions.error());

    Glob glob;
    glob.text_ = std::string(text);
    glob.programs_.reserve(expansions->size());
    for (const auto& flat : *expansions) {
        Program program = lower(flat);
        // A set of one byte is that byte: a path that Ignore wrote with its
        // metacharacters in brackets stays an exact path. Only after "**"
        // components are found, which a "/" in brackets never separates.
        for (Op& op : program.ops) {
            if (op.kind != OpKind::ByteSet) continue;
            const ByteSet& set = parsed->sets[op.set];
            int members = 0;
            for (const auto word : set.bits) members += std::popcount(word);
            if (members != 1) continue;
            unsigned b = 0;
            while (!set.has(static_cast<unsigned char>(b))) ++b;
            op = {OpKind::Byte, static_cast<std::uint8_t>(b)};
        }
        glob.programs_.push_back(std::move(program));
    }
    glob.sets_ = std::move(parsed->sets);
    return glob;
}

std::size_t Glob::op_count() const {
    std::size_t count = 0;
    for (const Program& program : programs_) count += program.ops.size();
    return count;
}

bool GlobSet::Builder::add(const Glob& glob) {
    // Decide what the automaton would take before anything is added, so that a
    // refused glob leaves no part of itself behind.
    std::vector<std::pair<const Program*, std::string>> general;
    std::size_t needed = 0;
    for (const Program& program : glob.programs_) {
        if (fast_paths_ && fast_shape(program)) continue;
        std::string key = program_key(program, glob.sets_);
        if (seen_.contains(key) || std::ranges::any_of(general, [&](const auto& g) { return g.second == key; }))
            continue;
        needed += program.ops.size() + 1;
        general.emplace_back(&program, std::move(key));
    }
    if (needed > MAX_AUTOMATON_POSITIONS - positions_.size()) return false;

    std::string text;
    for (const Program& program : glob.programs_) {
        const auto kind = fast_paths_ ? fast_shape(program, &text) : std::nullopt;
        if (!kind) continue;
        switch (*kind) {
        case FastKind::Literal:
            set_.literals_.insert(std::move(text));
            break;
        case FastKind::Extension:
            set_.extensions_.insert(std::move(text));
            break;
        case FastKind::DirPrefix:
            set_.longest_dir_prefix_ = std::max(set_.longest_dir_prefix_, text.size());
            set_.dir_prefixes_.insert(std::move(text));
            break;
        }
    }
    for (auto& [program, key] : general) {
        starts_.push_back(static_cast<std::uint32_t>(positions_.size()));
        for (const Op& op : program->ops) {
            switch (op.kind) {
            case OpKind::Byte:
                positions_.push_back({Kind::Byte, op.byte});
                break;
            case OpKind::AnyByte:
                positions_.push_back({Kind::AnyByte});
                break;
            case OpKind::ByteSet:
                positions_.push_back({Kind::ByteSet, 0, static_cast<std::uint32_t>(sets_.size())});
                sets_.push_back(glob.sets_[op.set]);
                break;
            case OpKind::Star:
                positions_.push_back({Kind::Star});
                break;
            case OpKind::AnyDirs:
                positions_.push_back({Kind::Dirs});
                break;
            }
        }
        positions_.push_back({Kind::Accept});
        seen_.insert(std::move(key));
    }
    return true;
}

// Position k stands for "the instructions before k matched". A byte moves a
// position on when its instruction takes that byte; "*" and "**/" also keep
// their own position on any byte. "*" may match nothing, so when live it makes
// the next position live too; "**/" may stand for no component, so entering
// it does the same, while staying in it does not: it leaves only through a "/".
// Merging keeps two such instructions from ever standing side by side.
GlobSet GlobSet::Builder::finish() && {
    GlobSet set = std::move(set_);
    const std::size_t words = (positions_.size() + 63) / 64;
    set.words_ = words;
    set.forward_.assign(words * 256, 0);
    set.masks_.assign(words, Word{});
    auto bit = [](std::size_t k) { return std::uint64_t{1} << (k & 63); };
    auto enters = [&](std::size_t k, unsigned char c) { set.forward_[c * words + k / 64] |= bit(k); };
    for (std::size_t k = 0; k < positions_.size(); ++k) {
        const Position& p = positions_[k];
        Word& word = set.masks_[k / 64];
        switch (p.kind) {
        case Kind::Byte:
            enters(k + 1, p.byte);
            break;
        case Kind::AnyByte:
            for (unsigned c = 0; c < 256; ++c) enters(k + 1, static_cast<unsigned char>(c));
            break;
        case Kind::ByteSet:
            for (unsigned c = 0; c < 256; ++c)
                if (sets_[p.set].has(static_cast<unsigned char>(c))) enters(k + 1, static_cast<unsigned char>(c));
            break;
        case Kind::Star:
            word.star |= bit(k);
            if (positions_[k + 1].kind == Kind::Accept) word.tail_star |= bit(k);
            break;
        case Kind::Dirs:
            word.dirs |= bit(k);
            enters(k + 1, '/');
            break;
        case Kind::Accept:
            word.accept |= bit(k);
            break;
        }
    }
    std::vector<std::uint64_t> start(words, 0);
    for (const std::uint32_t s : starts_) {
        start[s / 64] |= bit(s);
        if (positions_[s].kind == Kind::Star || positions_[s].kind == Kind::Dirs) start[(s + 1) / 64] |= bit(s + 1);
    }
    for (std::size_t i = 0; i < words; ++i) {
        if (start[i] == 0) continue;
        set.start_.emplace_back(static_cast<std::uint32_t>(i), start[i]);
        if (start[i] & set.masks_[i].tail_star) set.start_accepts_all_ = true;
    }
    return set;
}

std::expected<GlobSet, GlobError> GlobSet::build(const std::vector<Glob>& globs, bool fast_paths) {
    Builder builder(fast_paths);
    for (const Glob& glob : globs)
        if (!builder.add(glob)) return std::unexpected(GlobError{"patterns too many for the matcher"});
    return std::move(builder).finish();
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
    return words_ != 0 && run_automaton(path);
}

// All general patterns at once over the path's bytes, touching only the words
// that hold live positions and the word after each, where a carry may land.
bool GlobSet::run_automaton(std::string_view path) const {
    if (start_accepts_all_) return true;
    thread_local Scratch scratch;
    for (int k = 0; k < 2; ++k) {
        if (scratch.words[k].size() < words_) {
            scratch.words[k].resize(words_, 0);
            scratch.live[k].resize(words_);
        }
    }
    std::uint64_t* current = scratch.words[0].data();
    std::uint64_t* next = scratch.words[1].data();
    std::uint32_t* current_live = scratch.live[0].data();
    std::uint32_t* next_live = scratch.live[1].data();
    std::size_t current_count = 0;
    std::size_t next_count = 0;
    for (const auto& [i, bits] : start_) {
        current[i] = bits;
        current_live[current_count++] = i;
    }

    bool matched = false;
    for (const char ch : path) {
        const std::uint64_t* forward = forward_.data() + static_cast<unsigned char>(ch) * words_;
        next_count = 0;
        std::size_t done = 0;  // words below this are computed
        for (std::size_t n = 0; n < current_count && !matched; ++n) {
            const std::size_t first = std::max<std::size_t>(current_live[n], done);
            const std::size_t last = std::min<std::size_t>(current_live[n] + 2, words_);
            for (std::size_t j = first; j < last; ++j) {
                const std::uint64_t d = current[j];
                const std::uint64_t before = j > 0 ? current[j - 1] : 0;
                const Word& m = masks_[j];
                const std::uint64_t entered = ((d << 1) | (before >> 63)) & forward[j];
                const std::uint64_t live = entered | (d & (m.star | m.dirs));
                std::uint64_t out = live | ((live & m.star) << 1) | ((entered & m.dirs) << 1);
                if (before >> 62) {
                    // The top position of the word before may pass its skip over the edge.
                    const Word& p = masks_[j - 1];
                    out |= ((((before << 1) & forward[j - 1]) & (p.star | p.dirs)) | (before & p.star)) >> 63;
                }
                if (out != 0) {
                    next[j] = out;
                    next_live[next_count++] = static_cast<std::uint32_t>(j);
                    if (out & m.tail_star) matched = true;
                }
            }
            done = last;
        }
        for (std::size_t n = 0; n < current_count; ++n) current[current_live[n]] = 0;
        std::swap(current, next);
        std::swap(current_live, next_live);
        current_count = next_count;
        if (matched || current_count == 0) break;
    }
    if (!matched)
        for (std::size_t n = 0; n < current_count && !matched; ++n)
            matched = (current[current_live[n]] & masks_[current_live[n]].accept) != 0;
    for (std::size_t n = 0; n < current_count; ++n) current[current_live[n]] = 0;
    return matched;
}

}  // namespace qv
