#pragma once
// The result of an operating-system action that has nothing to return:
// success, or the text that explains the failure.
#include <expected>
#include <string>

namespace qv {

using OpResult = std::expected<void, std::string>;

}  // namespace qv
