/*
 * Reads one JSON document strictly onto a flat Record, giving one Value per field, and checks byte
 * strings for valid UTF-8. read builds a Reader, whose run refuses a leading byte-order mark and
 * then calls document. The top level must be an object, read by member name, or an array, read by
 * position; anything else is a type error. field_value turns scalars into bool, string or u32 by
 * field type, while unknown members and extra elements go through skip_value, which checks only
 * their form. The first error stops the read, and error_ holds its text.
 */
#include "json_record.h"

#include <cstdio>
#include <limits>

namespace qv::json_record {
namespace {

// Refused at the start of the text, not skipped.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Only these four bytes count as white space; any other control byte is an error wherever it
// stands.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte as an error text shows it: printable ASCII quoted, anything else by its code.
std::string describe_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    char buffer[32];
    // NUL has its own wording. Other control bytes and DEL are named by code point, so a tab
    // becomes "control character U+0009". Other ASCII is quoted, and bytes from 0x80 up are shown
    // in hex.
    if (b == 0) return "NUL byte (U+0000)";
    if (b < 0x20 || b == 0x7F) {
        std::snprintf(buffer, sizeof buffer, "control character U+%04X", b);
    } else if (b < 0x80) {
        std::snprintf(buffer, sizeof buffer, "'%c'", c);
    } else {
        std::snprintf(buffer, sizeof buffer, "byte 0x%02X", b);
    }
    return buffer;
}

// Picks one to four bytes by the range of the code point. For example, 0xE9 is below 0x800 and
// gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One scalar token as the record sees it.
struct Scalar {
    std::string found;  // how a type error names it
    Value value;        // bool or string; monostate for null and numbers
    // Set only for numbers: true when the number has neither a fraction nor an exponent.
    bool integer = false;
    std::string_view token;  // a number's text
};

// A strict reader of one JSON document onto a flat record. Every byte is
// looked at: a NUL is an error like any other stray byte, and a number is only
// checked for its form unless a field reads it, so no magnitude is ever too large.
class Reader {
public:
    // values_ and seen_ get one slot per record field, by index. The Reader keeps a view of the
    // text and a reference to the record, so both must outlive it, as they do inside read.
    Reader(std::string_view text, const Record& record)
        : text_(text), record_(record), values_(record.fields.size()), seen_(record.fields.size()) {}

    // values_ is moved out, so each Reader gives its values once; a field that was never set keeps
    // a default-constructed Value.
    std::expected<std::vector<Value>, std::string> run() {
        if (text_.starts_with(BYTE_ORDER_MARK)) {
            syntax_error("a byte-order mark is not allowed");
            return std::unexpected(std::move(error_));
        }
        if (!document()) return std::unexpected(std::move(error_));
        return std::move(values_);
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    // peek checks no bounds, so each caller tests at_end first.
    char peek() const { return text_[pos_]; }

    void skip_blanks() {
        while (!at_end() && is_blank(peek())) ++pos_;
    }

    // A syntax error names the line and column (in characters) where it was found.
    bool syntax_error(const std::string& what) {
        // Counts again from the start of the text on each error: lines by line feeds, and columns
        // by bytes that are not UTF-8 continuation bytes. For "é:" with the error at ':', byte 2,
        // the column is 2.
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < pos_; ++i) {
            if (text_[i] == '\n') ++line, line_start = i + 1;
        }
        std::size_t column = 1;
        for (std::size_t i = line_start; i < pos_; ++i) {
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
        }
        error_ = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
        return false;
    }

    // What stands at the current position, for "unexpected ..." texts.
    std::string here() const { return at_end() ? "end of input" : describe_byte(peek()); }
    bool unexpected(const std::string& expected) { return syntax_error("unexpected " + here() + "; expected " + expected); }

    // Sets a message with no position; type, value, duplicate and missing-field errors use it,
    // while syntax_error adds the line and column.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Skips white space first, then names `expected` when the character is not there.
    bool expect(char c, const char* expected) {
        skip_blanks();
        if (at_end() || peek() != c) return unexpected(expected);
        ++pos_;
        return true;
    }

    // ---- tokens ----

    bool literal(std::string_view word) {
        // Compares every byte of the word, so "nul" or "tru" stops at the first wrong or missing
        // byte with "expected a value".
        for (const char c : word) {
            if (at_end() || peek() != c) return unexpected("a value");
            ++pos_;
        }
        return true;
    }

    bool digits() {
        if (at_end() || !is_digit(peek())) return unexpected("a digit");
        while (!at_end() && is_digit(peek())) ++pos_;
        return true;
    }

    // Follows the JSON number form: an optional '-', then a lone '0' or a run of digits, then an
    // optional fraction and an optional exponent, each of which needs digits. A leading zero ends
    // the integer part, so in "[01]" the number is 0 and the caller then stops at the unexpected
    // '1'.
    bool number(Scalar* out) {
        const std::size_t start = pos_;
        bool integer = true;
        if (peek() == '-') ++pos_;
        if (!at_end() && peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        if (!at_end() && peek() == '.') {
            ++pos_;
            integer = false;
            if (!digits()) return false;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            integer = false;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (!digits()) return false;
        }
        if (out) {
            out->token = text_.substr(start, pos_ - start);
            out->integer = integer;
            out->found = (integer ? "integer `" : "floating point `") + std::string(out->token) + "`";
        }
        return true;
    }

    // Reads exactly four hex digits of either case, most significant first; "00e9" gives 0xE9.
    bool hex4(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return unexpected("a hexadecimal digit");
            const char c = peek();
            std::uint32_t digit;
            if (is_digit(c)) {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return unexpected("a hexadecimal digit");
            }
            value = value * 16 + digit;
            ++pos_;
        }
        return true;
    }

    // Called just past the backslash. The escape letter is consumed only once it is known to be
    // valid, so an error points at it.
    bool escape(std::string* out) {
        if (at_end()) return unexpected("an escape character");
        const char c = peek();
        char plain = 0;
        switch (c) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default: return syntax_error("invalid escape " + describe_byte(c) + " in a string");
        }
        ++pos_;
        if (c != 'u') {
            if (out) *out += plain;
            return true;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        // Any four hex digits are well-formed; only text that is read must pair its surrogates.
        if (!out) return true;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return syntax_error("lone low surrogate in a \\u escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") return syntax_error("a high surrogate must be followed by a \\u low surrogate");
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return syntax_error("a high surrogate must be followed by a low surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) append_utf8(*out, cp);
        return true;
    }

    // At the opening quote. `out` is null when the string is only checked.
    bool string(std::string* out) {
        // Skips the opening quote. The loop ends only at an unescaped quote, and a byte below 0x20
        // inside is an error; bytes from 0x80 up are copied as they are, since UTF-8 is checked by
        // utf8_error and not here.
        ++pos_;
        for (;;) {
            if (at_end()) return unexpected("'\"' to end the string");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!escape(out)) return false;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return syntax_error(describe_byte(c) + " in a string; it must be escaped");
            }
            if (out) *out += c;
            ++pos_;
        }
    }

    // A string, number, true, false or null at the current position.
    bool scalar(Scalar* out) {
        // With a null `out`, each kind of value is still checked in full, and only the copy of the
        // text and the description are left out.
        if (at_end()) return unexpected("a value");
        const char c = peek();
        if (c == '"') {
            if (!out) return string(nullptr);
            std::string text;
            if (!string(&text)) return false;
            out->found = "string \"" + text + "\"";
            out->value = std::move(text);
            return true;
        }
        if (c == '-' || is_digit(c)) return number(out);
        if (c == 't' || c == 'f') {
            if (!literal(c == 't' ? "true" : "false")) return false;
            if (out) {
                out->found = c == 't' ? "boolean `true`" : "boolean `false`";
                out->value = c == 't';
            }
            return true;
        }
        if (c == 'n') {
            if (!literal("null")) return false;
            if (out) out->found = "null";
            return true;
        }
        return unexpected("a value");
    }

    // Checks one value of any depth for well-formedness only. The open
    // containers are kept on a stack of our own, so nesting depth costs no recursion.
    bool skip_value() {
        std::vector<char> open;  // the closing character of each open container
        for (;;) {
            skip_blanks();
            // An empty container is closed at once and counts as a complete value. Otherwise its
            // closer is pushed, and for an object the first key and colon are read before the loop
            // comes back for the member's value.
            if (!at_end() && (peek() == '{' || peek() == '[')) {
                const char close = peek() == '{' ? '}' : ']';
                ++pos_;
                skip_blanks();
                if (!at_end() && peek() == close) {
                    ++pos_;
                } else {
                    open.push_back(close);
                    if (close == '}' && !member_key(nullptr)) return false;
                    continue;
                }
            } else if (!scalar(nullptr)) {
                return false;
            }
            // After a complete value: close containers or go on to the next element.
            for (;;) {
                // For "[1,{}]": '[' pushes ']', 1 is read as a scalar, ',' breaks out for the next
                // element, "{}" closes at once, and then ']' pops the stack, which leaves it empty
                // and ends the value.
                if (open.empty()) return true;
                skip_blanks();
                if (!at_end() && peek() == open.back()) {
                    ++pos_;
                    open.pop_back();
                    continue;
                }
                if (!at_end() && peek() == ',') {
                    ++pos_;
                    if (open.back() == '}' && !member_key(nullptr)) return false;
                    break;
                }
                return unexpected(open.back() == '}' ? "',' or '}'" : "',' or ']'");
            }
        }
    }

    // An object member's key and the colon after it.
    bool member_key(std::string* name) {
        // With a null `name` the key is only checked, which is what skip_value needs.
        skip_blanks();
        if (at_end() || peek() != '"') return unexpected("a string key");
        if (!string(name)) return false;
        return expect(':', "':'");
    }

    // ---- the record ----

    std::string expected_for(std::size_t field) const {
        switch (record_.fields[field].type) {
            case FieldType::U32: return "u32";
            case FieldType::Bool: return "a boolean";
            case FieldType::String: return "a string";
        }
        return {};
    }

    std::string record_description() const { return "struct " + std::string(record_.name); }

    // The value of one field, or a skipped value when `field` is negative.
    bool field_value(int field) {
        if (field < 0) return skip_value();
        const auto index = static_cast<std::size_t>(field);
        skip_blanks();
        // A map or sequence is refused before it is read, so a field never holds a container.
        if (!at_end() && (peek() == '{' || peek() == '[')) {
            return fail(std::string("invalid type: ") + (peek() == '{' ? "map" : "sequence") + ", expected " +
                        expected_for(index));
        }
        Scalar s;
        if (!scalar(&s)) return false;
        const FieldType type = record_.fields[index].type;
        // Digits are summed in 64 bits and stop as soon as the sum passes the u32 maximum, so a
        // token of any length cannot overflow. "4294967296" is refused, and "-0" is read as 0.
        if (type == FieldType::U32 && s.integer) {
            const bool negative = s.token.starts_with('-');
            std::uint64_t value = 0;
            bool fits = true;
            for (const char c : s.token.substr(negative ? 1 : 0)) {
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                if (value > std::numeric_limits<std::uint32_t>::max()) {
                    fits = false;
                    break;
                }
            }
            if ((negative && value != 0) || !fits) return fail("invalid value: " + s.found + ", expected u32");
            values_[index] = static_cast<std::uint32_t>(value);
            return true;
        }
        // Null and numbers carry monostate, so they never fit a Bool or String field. A float
        // given for a u32 field also ends here, as a type error.
        const bool fits = (type == FieldType::Bool && std::holds_alternative<bool>(s.value)) ||
                          (type == FieldType::String && std::holds_alternative<std::string>(s.value));
        if (!fits) return fail("invalid type: " + s.found + ", expected " + expected_for(index));
        values_[index] = std::move(s.value);
        return true;
    }

    // Each key is compared with every field name. A record key that comes again is an error, while
    // a key the record lacks is skipped with no duplicate check. Required fields are checked only
    // after the closing brace.
    bool object() {
        ++pos_;
        skip_blanks();
        if (!at_end() && peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                std::string name;
                skip_blanks();
                if (at_end() || peek() != '"') return unexpected("a string key");
                if (!string(&name)) return false;
                int field = -1;
                for (std::size_t i = 0; i < record_.fields.size(); ++i) {
                    if (record_.fields[i].name != name) continue;
                    if (seen_[i]) return fail("duplicate field `" + name + "`");
                    seen_[i] = true;
                    field = static_cast<int>(i);
                }
                if (!expect(':', "':'") || !field_value(field)) return false;
                skip_blanks();
                if (!at_end() && peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (!expect('}', "',' or '}'")) return false;
                break;
            }
        }
        for (std::size_t i = 0; i < record_.fields.size(); ++i) {
            if (record_.fields[i].required && !seen_[i]) {
                return fail("missing field `" + std::string(record_.fields[i].name) + "`");
            }
        }
        return true;
    }

    // Elements go to fields by position. Elements past the last field are still checked, then
    // counted against the length.
    bool array() {
        ++pos_;
        std::size_t elements = 0;
        skip_blanks();
        if (!at_end() && peek() == ']') {
            ++pos_;
        } else {
            for (;;) {
                const int field = elements < record_.fields.size() ? static_cast<int>(elements) : -1;
                ++elements;
                if (!field_value(field)) return false;
                skip_blanks();
                if (!at_end() && peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (!expect(']', "',' or ']'")) return false;
                break;
            }
        }
        // `required` is one past the last required field, so fields [a required, b optional, c
        // required] need all three elements even though b is optional.
        std::size_t required = 0;
        for (std::size_t i = 0; i < record_.fields.size(); ++i) {
            if (record_.fields[i].required) required = i + 1;
        }
        if (elements < required || elements > record_.fields.size()) {
            return fail("invalid length " + std::to_string(elements) + ", expected " + record_description() + " with " +
                        std::to_string(record_.fields.size()) + " elements");
        }
        return true;
    }

    // The top level must be an object or an array. A scalar there is parsed first so that the type
    // error can name what was found.
    bool document() {
        skip_blanks();
        if (at_end()) return unexpected("'{' or '['");
        if (peek() == '{') {
            if (!object()) return false;
        } else if (peek() == '[') {
            if (!array()) return false;
        } else {
            Scalar s;
            if (!scalar(&s)) return false;
            return fail("invalid type: " + s.found + ", expected " + record_description());
        }
        // Only white space may follow the value.
        skip_blanks();
        if (!at_end()) return syntax_error("unexpected " + here() + " after the value");
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    const Record& record_;
    std::vector<Value> values_;
    // Marks the fields already met in an object, for the duplicate and missing-field checks;
    // arrays do not use it.
    std::vector<bool> seen_;
    std::string error_;
};

}  // namespace

// Each call builds a fresh Reader, so no state is kept from one read to the next.
std::expected<std::vector<Value>, std::string> read(std::string_view text, const Record& record) {
    return Reader(text, record).run();
}

// Walks the bytes one sequence at a time: the lead byte sets the length, the minimum and the first
// bits, and each continuation byte adds six bits. A stray continuation byte, an invalid lead byte,
// a cut-short sequence, an overlong form, a surrogate or a value past 0x10FFFF is an error at the
// offset of the sequence's first byte. For example, C0 80 decodes to 0, which is below the minimum
// 0x80.
std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t length = 0;
        std::uint32_t min = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, cp = c & 0x07u;
        }
        bool ok = length != 0 && i + length <= n;
        for (std::size_t k = 1; ok && k < length; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) return "invalid UTF-8 sequence at byte offset " + std::to_string(i);
        i += length;
    }
    return std::nullopt;
}

}  // namespace qv::json_record
