#pragma once
// Strict reading of small flat JSON records (the settings file, the update
// manifest): an object with named fields in any order, or an array of the
// fields by position.
//
// Rules: white space may surround the value and nothing else may follow it
// (a NUL byte is an error wherever it stands); a byte-order mark is an error; the top value must be an object or an array;
// a known field given twice is an error; unknown keys are skipped with their
// values, which are only checked for well-formedness (a number of any magnitude is fine); a field's value must have the field's type (null too
// is a wrong type); an array may omit trailing optional fields and may not be longer.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::json_record {

enum class FieldType { U32, Bool, String };

struct Field {
    std::string_view name;
    FieldType type;
    bool required = false;
};

struct Record {
    std::string_view name;  // as in "struct Settings"
    std::span<const Field> fields;
};

// One slot per field, in the record's order; monostate for a field not given.
using Value = std::variant<std::monostate, std::uint32_t, bool, std::string>;

// The error is the reader's description of the first problem.
std::expected<std::vector<Value>, std::string> read(std::string_view text, const Record& record);

// Nothing for valid UTF-8, else a description of the first bad byte.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace qv::json_record
