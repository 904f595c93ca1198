#pragma once
// Starting helper programs: always an argument vector, never a shell.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/op_result.h"

namespace qv {

// The absolute path of the program `name` found in the first absolute folder on
// PATH that has it, or nothing. Empty and relative entries are passed over.
std::optional<std::filesystem::path> find_program(std::string_view name);

// Starts the program at `program` with `arguments` (UTF-8) and does not wait for it.
OpResult start_detached_process(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace qv
