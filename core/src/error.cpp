#include "core/error.h"

namespace qv {

IoError custom_error(int code, std::string text) { return IoError{code, std::move(text)}; }

}  // namespace qv
