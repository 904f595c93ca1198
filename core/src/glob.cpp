#include "glob.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_set>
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
    parsed.pieces.reserve(text.size());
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
    if (count == 1) out.front().reserve(total_ops);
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
    program.ops.reserve(flat.size() + components.size());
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

// What tells two alternatives apart: each instruction with its byte, or with
// the number its set has among all sets (`set_id` of the glob's own set).
template <class SetId>
std::string program_key(const Program& program, const SetId& set_id) {
    std::string key;
    key.reserve(program.ops.size() * 2);
    for (const Op& op : program.ops) {
        key.push_back(static_cast<char>(op.kind));
        if (op.kind == OpKind::Byte) key.push_back(static_cast<char>(op.byte));
        if (op.kind == OpKind::ByteSet) {
            const std::uint32_t id = set_id(op.set);
            key.append(reinterpret_cast<const char*>(&id), sizeof id);
        }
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

namespace glob_detail {

namespace {

std::uint64_t mixed(std::uint16_t anchor_class, std::uint64_t hash) {
    std::uint64_t x = hash ^ (std::uint64_t{anchor_class} * 0xD6E8FEB86659FD93ull);
    x ^= x >> 32;
    x *= 0xD6E8FEB86659FD93ull;
    x ^= x >> 32;
    return x;
}

}  // namespace

std::string_view TextSet::text_at(std::uint32_t where) const {
    std::uint32_t length = 0;
    std::memcpy(&length, texts_.data() + where - 1, sizeof length);
    return std::string_view(texts_).substr(where - 1 + sizeof length, length);
}

std::size_t TextSet::slot_of(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.where == 0 || (slot.tag == tag && text_at(slot.where) == text)) return at;
    }
}

bool TextSet::contains(std::string_view text) const {
    if (used_ == 0) return false;
    return slots_[slot_of(text, std::hash<std::string_view>{}(text))].where != 0;
}

void TextSet::insert(std::string_view text) {
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
        for (const Slot& slot : old)
            if (slot.where != 0) slots_[slot_of(text_at(slot.where), std::hash<std::string_view>{}(text_at(slot.where)))] = slot;
    }
    const std::uint64_t hash = std::hash<std::string_view>{}(text);
    Slot& slot = slots_[slot_of(text, hash)];
    if (slot.where != 0) return;
    const auto length = static_cast<std::uint32_t>(text.size());
    // The budgets of the ignore rules keep every text far below 4 GiB together.
    if (texts_.size() + sizeof length + text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many texts for a glob set");
    slot = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(texts_.size() + 1)};
    texts_.append(reinterpret_cast<const char*>(&length), sizeof length);
    texts_.append(text);
    ++used_;
}

std::size_t GroupIndex::slot_of(std::uint16_t anchor_class, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(mixed(anchor_class, hash)) & mask;
    while (slots_[at].anchor != 0 && (slots_[at].anchor != anchor_class + 1 || slots_[at].hash != hash))
        at = (at + 1) & mask;
    return at;
}

std::uint32_t GroupIndex::find(std::uint16_t anchor_class, std::uint64_t hash) const {
    if (used_ == 0) return NONE;
    const Slot& slot = slots_[slot_of(anchor_class, hash)];
    return slot.anchor == 0 ? NONE : slot.group;
}

std::uint32_t GroupIndex::find_or_add(std::uint16_t anchor_class, std::uint64_t hash, std::uint32_t next) {
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
        for (const Slot& slot : old)
            if (slot.anchor != 0) slots_[slot_of(static_cast<std::uint16_t>(slot.anchor - 1), slot.hash)] = slot;
    }
    Slot& slot = slots_[slot_of(anchor_class, hash)];
    if (slot.anchor == 0) {
        slot = {hash, next, static_cast<std::uint16_t>(anchor_class + 1)};
        ++used_;
    }
    return slot.group;
}

}  // namespace glob_detail

namespace {

// Classes of the group index: a literal start of length L is L - 1, a literal
// end of length L is MAX_ANCHOR + L - 1; the loose group has the last one.
constexpr std::uint16_t END_CLASSES = GlobSet::MAX_ANCHOR;
constexpr std::uint16_t LOOSE_CLASS = 2 * GlobSet::MAX_ANCHOR;

// The hash of a literal start or end, a byte at a time (an end from its last byte back).
constexpr std::uint64_t KEY_MULTIPLIER = 0x9FB21C651E98DF25ull;
std::uint64_t key_step(std::uint64_t hash, unsigned char b) { return hash * KEY_MULTIPLIER + b + 1; }

// How many of the program's instructions at its start, and at its end, are plain bytes.
std::pair<std::size_t, std::size_t> literal_ends(const Program& program) {
    const auto& ops = program.ops;
    std::size_t start = 0;
    while (start < ops.size() && ops[start].kind == OpKind::Byte) ++start;
    std::size_t end = 0;
    while (end < ops.size() && ops[ops.size() - 1 - end].kind == OpKind::Byte) ++end;
    return {start, end};
}

bool has_length(const std::array<std::uint64_t, (GlobSet::MAX_ANCHOR + 64) / 64>& lengths, std::size_t length) {
    return (lengths[length / 64] >> (length % 64)) & 1u;
}

}  // namespace

std::uint32_t GlobSet::Builder::intern(const ByteSet& set) {
    const auto [it, inserted] = set_ids_.try_emplace(set, static_cast<std::uint32_t>(sets_.size()));
    if (inserted) sets_.push_back(set);
    return it->second;
}

bool GlobSet::Builder::add(const Glob& glob) {
    // Where each new alternative would go is decided before anything is
    // added, so that a refused glob leaves no part of itself behind.
    struct Planned {
        const Program* program;
        std::string key;
        std::uint16_t anchor_class;
        std::uint64_t hash;
    };
    std::vector<Planned> planned;  // never grows beyond its first room: `keys` point into it
    std::unordered_set<std::string_view> keys;  // of this glob's own alternatives, in `planned`
    // What this glob adds to groups and classes over what is already there,
    // forgotten however this ends.
    struct Forget {
        Builder& builder;
        std::size_t sets_before;
        bool taken = false;
        ~Forget() {
            // The sets that only a refused glob brought go with it.
            for (; !taken && builder.sets_.size() > sets_before; builder.sets_.pop_back())
                builder.set_ids_.erase(builder.sets_.back());
            for (const std::uint16_t c : builder.touched_classes_) builder.pending_max_[c] = NO_PENDING;
            builder.touched_classes_.clear();
            // Emptying a map costs its buckets: one that a glob of many alternatives grew is let go instead.
            if (builder.pending_growth_.bucket_count() > 64)
                builder.pending_growth_ = {};
            else if (!builder.pending_growth_.empty())
                builder.pending_growth_.clear();
        }
    } forget{*this, sets_.size()};
    auto largest_of = [&](std::uint16_t anchor_class) {
        return pending_max_[anchor_class] != NO_PENDING ? pending_max_[anchor_class] : class_max_[anchor_class];
    };
    std::size_t bound = path_bound_;
    std::size_t total = pool_.size();

    for (const Program& program : glob.programs_) {
        if (fast_paths_ && fast_shape(program)) continue;
        std::string key = program_key(program, [&](std::uint32_t set) { return intern(glob.sets_[set]); });
        if (seen_.contains(key) || keys.contains(key)) continue;
        if (planned.empty()) planned.reserve(glob.programs_.size());
        const std::size_t cost = program.ops.size() + 1;
        if (cost > MAX_AUTOMATON_POSITIONS - total) return false;

        struct Option {
            std::uint16_t anchor_class;
            std::uint64_t hash;
            std::size_t increase;
            std::size_t size;
        };
        auto option = [&](std::uint16_t anchor_class, std::uint64_t hash) {
            std::size_t size = 0;
            if (anchor_class == LOOSE_CLASS) {
                if (set_.loose_ != glob_detail::GroupIndex::NONE) size = groups_[set_.loose_].size;
            } else if (const auto g = set_.index_.find(anchor_class, hash); g != glob_detail::GroupIndex::NONE) {
                size = groups_[g].size;
            }
            if (const auto it = pending_growth_.find({anchor_class, hash}); it != pending_growth_.end())
                size += it->second;
            const std::size_t largest = largest_of(anchor_class);
            return Option{anchor_class, hash, size + cost > largest ? size + cost - largest : 0, size + cost};
        };
        // The group that adds least to what a path may meet, then the smaller
        // one; of equals, the longer literal (it tells more paths apart), and
        // the loose group last, since every path runs it.
        std::optional<Option> best;
        auto consider = [&](const Option& o) {
            if (!best || o.increase < best->increase || (o.increase == best->increase && o.size < best->size)) best = o;
        };
        const auto [start, end] = literal_ends(program);
        const auto& ops = program.ops;
        const std::size_t start_length = std::min(start, MAX_ANCHOR);
        const std::size_t end_length = std::min(end, MAX_ANCHOR);
        auto consider_start = [&] {
            std::uint64_t hash = 0;
            for (std::size_t i = 0; i < start_length; ++i) hash = key_step(hash, ops[i].byte);
            consider(option(static_cast<std::uint16_t>(start_length - 1), hash));
        };
        auto consider_end = [&] {
            std::uint64_t hash = 0;
            for (std::size_t i = 0; i < end_length; ++i) hash = key_step(hash, ops[ops.size() - 1 - i].byte);
            consider(option(static_cast<std::uint16_t>(END_CLASSES + end_length - 1), hash));
        };
        if (start_length >= end_length) {
            if (start_length > 0) consider_start();
            if (end_length > 0) consider_end();
        } else {
            consider_end();
            if (start_length > 0) consider_start();
        }
        consider(option(LOOSE_CLASS, 0));
        if (best->increase > MAX_PATH_POSITIONS - bound) return false;
        bound += best->increase;
        total += cost;
        pending_growth_[{best->anchor_class, best->hash}] += cost;
        if (pending_max_[best->anchor_class] == NO_PENDING) touched_classes_.push_back(best->anchor_class);
        pending_max_[best->anchor_class] = std::max(largest_of(best->anchor_class), best->size);
        planned.push_back({&program, std::move(key), best->anchor_class, best->hash});
        keys.insert(planned.back().key);
    }

    forget.taken = true;
    std::string text;
    for (const Program& program : glob.programs_) {
        const auto kind = fast_paths_ ? fast_shape(program, &text) : std::nullopt;
        if (!kind) continue;
        switch (*kind) {
        case FastKind::Literal:
            set_.literals_.insert(text);
            break;
        case FastKind::Extension:
            set_.extensions_.insert(text);
            break;
        case FastKind::DirPrefix:
            set_.longest_dir_prefix_ = std::max(set_.longest_dir_prefix_, text.size());
            set_.dir_prefixes_.insert(text);
            break;
        }
    }
    for (Planned& p : planned) {
        const auto next = static_cast<std::uint32_t>(groups_.size());
        std::uint32_t group = 0;
        if (p.anchor_class == LOOSE_CLASS) {
            if (set_.loose_ == glob_detail::GroupIndex::NONE) set_.loose_ = next;
            group = set_.loose_;
        } else {
            group = set_.index_.find_or_add(p.anchor_class, p.hash, next);
            const bool at_end = p.anchor_class >= END_CLASSES;
            const std::size_t length = p.anchor_class - (at_end ? END_CLASSES : 0) + 1;
            set_.anchor_lengths_[at_end][length / 64] |= std::uint64_t{1} << (length % 64);
        }
        if (group == next) groups_.push_back({p.anchor_class});
        const auto first = static_cast<std::uint32_t>(pool_.size());
        for (const Op& op : p.program->ops) {
            switch (op.kind) {
            case OpKind::Byte:
                pool_.push_back({Kind::Byte, op.byte});
                break;
            case OpKind::AnyByte:
                pool_.push_back({Kind::AnyByte});
                break;
            case OpKind::ByteSet:
                pool_.push_back({Kind::ByteSet, 0, intern(glob.sets_[op.set])});
                break;
            case OpKind::Star:
                pool_.push_back({Kind::Star});
                break;
            case OpKind::AnyDirs:
                pool_.push_back({Kind::Dirs});
                break;
            }
        }
        pool_.push_back({Kind::Accept});
        const auto size = static_cast<std::uint32_t>(pool_.size() - first);
        alternatives_.push_back({group, first, size});
        PendingGroup& g = groups_[group];
        g.size += size;
        if (g.size > class_max_[g.anchor_class]) {
            path_bound_ += g.size - class_max_[g.anchor_class];
            class_max_[g.anchor_class] = g.size;
        }
        seen_.insert(p.key);
    }
    return true;
}

// Position k stands for "the instructions before k matched". A byte moves a
// position on when its instruction takes that byte; "*" and "**/" also keep
// their own position on any byte. "*" may match nothing, so when live it makes
// the next position live too; "**/" may stand for no component, so entering
// it does the same, while staying in it does not: it leaves only through a "/".
// Merging keeps two such instructions from ever standing side by side.
//
// Each group's alternatives are laid out together, so that the words a path
// runs are those of its groups alone.
GlobSet GlobSet::Builder::finish(const StopToken& stop) && {
    GlobSet set = std::move(set_);
    // What only adding needs goes before the tables are made.
    seen_ = {};
    set_ids_ = {};
    pending_growth_ = {};
    if (alternatives_.empty()) return set;
    auto stopped = [&](std::size_t k) { return (k & 0xFFFF) == 0 && stop.stop_requested(); };

    // Alternatives by group, each group's in the order they came.
    std::vector<std::uint32_t> group_first(groups_.size() + 1, 0);
    for (const Alternative& a : alternatives_) ++group_first[a.group + 1];
    for (std::size_t g = 0; g < groups_.size(); ++g) group_first[g + 1] += group_first[g];
    std::vector<std::uint32_t> order(alternatives_.size());
    {
        std::vector<std::uint32_t> next(group_first.begin(), group_first.end() - 1);
        for (std::size_t i = 0; i < alternatives_.size(); ++i) order[next[alternatives_[i].group]++] = static_cast<std::uint32_t>(i);
    }
    std::vector<Position> positions;
    positions.reserve(pool_.size());
    std::vector<std::uint32_t> start_of(alternatives_.size());
    for (std::size_t n = 0; n < order.size(); ++n) {
        if (stopped(n)) return GlobSet();
        const Alternative& a = alternatives_[order[n]];
        start_of[n] = static_cast<std::uint32_t>(positions.size());
        positions.insert(positions.end(), pool_.begin() + a.first, pool_.begin() + a.first + a.size);
    }
    std::vector<Position>().swap(pool_);

    // Byte values that no position tells apart share a row of the table.
    std::array<std::uint16_t, 256> byte_class{};
    std::size_t classes = 1;
    {
        std::array<bool, 256> used{};
        for (const Position& p : positions)
            if (p.kind == Kind::Byte || p.kind == Kind::Dirs) used[p.kind == Kind::Dirs ? '/' : p.byte] = true;
        for (unsigned b = 0; b < 256; ++b) byte_class[b] = used[b] ? static_cast<std::uint16_t>(classes++) : 0;
        std::vector<std::int16_t> split(2 * 256);
        for (std::size_t s = 0; s < sets_.size() && classes < 256; ++s) {
            if (stopped(s)) return GlobSet();
            std::fill(split.begin(), split.end(), std::int16_t{-1});
            std::size_t next = 0;
            for (unsigned b = 0; b < 256; ++b) {
                std::int16_t& to = split[2 * byte_class[b] + sets_[s].has(static_cast<unsigned char>(b))];
                if (to < 0) to = static_cast<std::int16_t>(next++);
                byte_class[b] = static_cast<std::uint16_t>(to);
            }
            classes = next;
        }
    }
    for (unsigned b = 0; b < 256; ++b) set.byte_class_[b] = static_cast<std::uint8_t>(byte_class[b]);
    std::vector<std::vector<std::uint8_t>> set_classes(sets_.size());
    for (std::size_t s = 0; s < sets_.size(); ++s) {
        std::array<bool, 256> in{};
        for (unsigned b = 0; b < 256; ++b)
            if (sets_[s].has(static_cast<unsigned char>(b))) in[byte_class[b]] = true;
        for (std::size_t c = 0; c < classes; ++c)
            if (in[c]) set_classes[s].push_back(static_cast<std::uint8_t>(c));
    }

    const std::size_t words = (positions.size() + 63) / 64;
    set.words_ = words;
    set.forward_.assign(classes * words, 0);
    set.masks_.assign(words, Word{});
    auto bit = [](std::size_t k) { return std::uint64_t{1} << (k & 63); };
    auto enters = [&](std::size_t k, std::size_t c) { set.forward_[c * words + k / 64] |= bit(k); };
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (stopped(k)) return GlobSet();
        const Position& p = positions[k];
        Word& word = set.masks_[k / 64];
        switch (p.kind) {
        case Kind::Byte:
            enters(k + 1, byte_class[p.byte]);
            break;
        case Kind::AnyByte:
            set.masks_[(k + 1) / 64].any |= bit(k + 1);
            break;
        case Kind::ByteSet:
            if (set_classes[p.set].size() == classes)
                set.masks_[(k + 1) / 64].any |= bit(k + 1);
            else
                for (const std::uint8_t c : set_classes[p.set]) enters(k + 1, c);
            break;
        case Kind::Star:
            word.star |= bit(k);
            if (positions[k + 1].kind == Kind::Accept) word.tail_star |= bit(k);
            break;
        case Kind::Dirs:
            word.dirs |= bit(k);
            enters(k + 1, byte_class['/']);
            break;
        case Kind::Accept:
            word.accept |= bit(k);
            break;
        }
    }

    // Each group's live words before the first byte, in word order.
    set.groups_.resize(groups_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        Group& group = set.groups_[g];
        group.first_start = static_cast<std::uint32_t>(set.starts_.size());
        for (std::uint32_t n = group_first[g]; n < group_first[g + 1]; ++n) {
            const std::uint32_t s = start_of[n];
            std::uint64_t live[2] = {bit(s), 0};
            if (positions[s].kind == Kind::Star || positions[s].kind == Kind::Dirs) {
                if ((s + 1) % 64 == 0)
                    live[1] = bit(s + 1);
                else
                    live[0] |= bit(s + 1);
            }
            for (std::uint32_t w = 0; w < 2; ++w) {
                if (live[w] == 0) continue;
                const std::uint32_t at = s / 64 + w;
                if (set.starts_.size() > group.first_start && set.starts_.back().first == at)
                    set.starts_.back().second |= live[w];
                else
                    set.starts_.emplace_back(at, live[w]);
                if (live[w] & set.masks_[at].tail_star) group.accepts_all = true;
            }
        }
        group.start_count = static_cast<std::uint32_t>(set.starts_.size()) - group.first_start;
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

// The groups the path has the literal start or end of, and the loose one, run
// together over the path's bytes, touching only the words that hold live
// positions and the word after each, where a carry may land.
bool GlobSet::run_automaton(std::string_view path) const {
    thread_local Scratch scratch;
    thread_local std::vector<std::uint32_t> hits;
    hits.clear();
    if (loose_ != glob_detail::GroupIndex::NONE) hits.push_back(loose_);
    const std::size_t reach = std::min(path.size(), MAX_ANCHOR);
    for (int at_end = 0; at_end < 2; ++at_end) {
        const auto& lengths = anchor_lengths_[static_cast<std::size_t>(at_end)];
        if (std::ranges::all_of(lengths, [](std::uint64_t w) { return w == 0; })) continue;
        std::uint64_t hash = 0;
        for (std::size_t length = 1; length <= reach; ++length) {
            const char c = at_end ? path[path.size() - length] : path[length - 1];
            hash = key_step(hash, static_cast<unsigned char>(c));
            if (!has_length(lengths, length)) continue;
            const auto anchor_class = static_cast<std::uint16_t>((at_end ? END_CLASSES : 0) + length - 1);
            if (const auto g = index_.find(anchor_class, hash); g != glob_detail::GroupIndex::NONE) hits.push_back(g);
        }
    }
    if (hits.empty()) return false;
    std::ranges::sort(hits);
    for (const std::uint32_t g : hits)
        if (groups_[g].accepts_all) return true;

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
    // Groups lie in their order, so their words come in order; neighbours may share one.
    std::uint32_t previous = glob_detail::GroupIndex::NONE;
    for (const std::uint32_t g : hits) {
        if (g == previous) continue;
        previous = g;
        const Group& group = groups_[g];
        for (std::uint32_t n = group.first_start; n < group.first_start + group.start_count; ++n) {
            const auto [i, bits] = starts_[n];
            if (current[i] == 0) current_live[current_count++] = i;
            current[i] |= bits;
        }
    }

    bool matched = false;
    const std::uint64_t* const rows = forward_.data();
    for (const char ch : path) {
        const std::uint64_t* forward = rows + byte_class_[static_cast<unsigned char>(ch)] * words_;
        next_count = 0;
        std::size_t done = 0;  // words below this are computed
        for (std::size_t n = 0; n < current_count && !matched; ++n) {
            const std::size_t first = std::max<std::size_t>(current_live[n], done);
            const std::size_t last = std::min<std::size_t>(current_live[n] + 2, words_);
            for (std::size_t j = first; j < last; ++j) {
                const std::uint64_t d = current[j];
                const std::uint64_t before = j > 0 ? current[j - 1] : 0;
                const Word& m = masks_[j];
                const std::uint64_t entered = ((d << 1) | (before >> 63)) & (forward[j] | m.any);
                const std::uint64_t live = entered | (d & (m.star | m.dirs));
                std::uint64_t out = live | ((live & m.star) << 1) | ((entered & m.dirs) << 1);
                if (before >> 62) {
                    // The top position of the word before may pass its skip over the edge.
                    const Word& p = masks_[j - 1];
                    out |= ((((before << 1) & (forward[j - 1] | p.any)) & (p.star | p.dirs)) | (before & p.star)) >> 63;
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
