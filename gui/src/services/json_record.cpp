#include "json_record.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace qv::json_record {
namespace {

using json = nlohmann::json;

// Reads the events of one top-level object or array; values nested below the
// record's own fields are only counted through so that their syntax is checked.
class RecordReader final : public nlohmann::json_sax<json> {
public:
    explicit RecordReader(const Record& record) : record_(record), values_(record.fields.size()), seen_(record.fields.size()) {}

    std::vector<Value> take_values() { return std::move(values_); }
    const std::string& error() const { return error_; }

    bool null() override { return scalar("null", std::monostate{}); }
    bool boolean(bool v) override { return scalar(std::string("boolean `") + (v ? "true" : "false") + "`", v); }
    bool number_integer(number_integer_t v) override { return integer(std::to_string(v), v >= 0, static_cast<std::uint64_t>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return integer(std::to_string(v), true, v); }
    bool number_float(number_float_t, const string_t& text) override { return scalar("floating point `" + text + "`", std::monostate{}); }
    bool string(string_t& v) override { return scalar("string \"" + v + "\"", v); }
    bool binary(binary_t&) override { return scalar("bytes", std::monostate{}); }

    bool start_object(std::size_t) override { return open(Top::Object, "map"); }
    bool start_array(std::size_t) override { return open(Top::Array, "sequence"); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        field_ = -1;
        for (std::size_t i = 0; i < record_.fields.size(); ++i) {
            if (record_.fields[i].name == name) {
                if (seen_[i]) return fail("duplicate field `" + name + "`");
                seen_[i] = true;
                field_ = static_cast<int>(i);
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Drop the library's "[json.exception.parse_error.101] " tag; keep its words, line and column.
        std::string_view what = e.what();
        if (const std::size_t end = what.find("] "); what.starts_with("[json.exception") && end != what.npos) {
            what.remove_prefix(end + 2);
        }
        error_ = what;
        return false;
    }

private:
    enum class Top { None, Object, Array };
    using Scalar = Value;

    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::string expected_for(int field) const {
        switch (record_.fields[static_cast<std::size_t>(field)].type) {
            case FieldType::U32: return "u32";
            case FieldType::Bool: return "a boolean";
            case FieldType::String: return "a string";
        }
        return {};
    }

    std::string record_description() const { return "struct " + std::string(record_.name); }

    std::string length_description() const {
        return record_description() + " with " + std::to_string(record_.fields.size()) + " elements";
    }

    // The field that a value at depth 1 belongs to, or -1 when it is skipped.
    int target_field() {
        if (top_ == Top::Object) return field_;
        const std::size_t index = elements_++;
        return index < record_.fields.size() ? static_cast<int>(index) : -1;
    }

    bool scalar(const std::string& found, Scalar value) {
        if (depth_ == 0) return fail("invalid type: " + found + ", expected " + record_description());
        if (depth_ > 1) return true;
        const int field = target_field();
        if (field < 0) return true;
        const FieldType type = record_.fields[static_cast<std::size_t>(field)].type;
        const bool fits = (type == FieldType::Bool && std::holds_alternative<bool>(value)) ||
                          (type == FieldType::String && std::holds_alternative<std::string>(value));
        if (!fits) return fail("invalid type: " + found + ", expected " + expected_for(field));
        values_[static_cast<std::size_t>(field)] = std::move(value);
        return true;
    }

    bool integer(const std::string& digits, bool non_negative, std::uint64_t magnitude) {
        if (depth_ != 1) return scalar("integer `" + digits + "`", std::monostate{});
        const int field = top_ == Top::Object ? field_ : (elements_ < record_.fields.size() ? static_cast<int>(elements_) : -1);
        if (field < 0 || record_.fields[static_cast<std::size_t>(field)].type != FieldType::U32) {
            return scalar("integer `" + digits + "`", std::monostate{});
        }
        if (top_ == Top::Array) ++elements_;
        if (!non_negative || magnitude > std::numeric_limits<std::uint32_t>::max()) {
            return fail("invalid value: integer `" + digits + "`, expected u32");
        }
        values_[static_cast<std::size_t>(field)] = static_cast<std::uint32_t>(magnitude);
        return true;
    }

    bool open(Top kind, const char* found) {
        if (depth_ == 0) {
            top_ = kind;
            depth_ = 1;
            return true;
        }
        if (depth_ == 1 && target_field() >= 0) {
            const int field = top_ == Top::Object ? field_ : static_cast<int>(elements_ - 1);
            return fail(std::string("invalid type: ") + found + ", expected " + expected_for(field));
        }
        ++depth_;
        return true;
    }

    bool close() {
        if (--depth_ > 0) return true;
        if (top_ == Top::Object) {
            for (std::size_t i = 0; i < record_.fields.size(); ++i) {
                if (record_.fields[i].required && !seen_[i]) {
                    return fail("missing field `" + std::string(record_.fields[i].name) + "`");
                }
            }
            return true;
        }
        std::size_t required = 0;
        for (std::size_t i = 0; i < record_.fields.size(); ++i) {
            if (record_.fields[i].required) required = i + 1;
        }
        if (elements_ < required || elements_ > record_.fields.size()) {
            return fail("invalid length " + std::to_string(elements_) + ", expected " + length_description());
        }
        return true;
    }

    const Record& record_;
    std::vector<Value> values_;
    std::vector<bool> seen_;
    std::string error_;
    Top top_ = Top::None;
    int depth_ = 0;
    int field_ = -1;            // object: the field of the value that follows the last key
    std::size_t elements_ = 0;  // array: the elements seen at depth 1
};

}  // namespace

std::expected<std::vector<Value>, std::string> read(std::string_view text, const Record& record) {
    // The JSON library would skip a byte-order mark silently; the first character must open the value.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected(std::string("parse error at line 1, column 1: a byte-order mark is not allowed"));
    }
    RecordReader reader(record);
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true)) {
        return std::unexpected(reader.error());
    }
    return reader.take_values();
}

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
