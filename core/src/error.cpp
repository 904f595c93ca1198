#include "core/error.h"

namespace qv {

IoError custom_error(int code, std::string text) { return IoError{code, std::move(text)}; }

IoError cancelled_error() { return custom_error(cancelled_code(), "operation cancelled by user"); }

IoError not_regular_file_error() { return custom_error(invalid_argument_code(), "not a regular file"); }

}  // namespace qv
