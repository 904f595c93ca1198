#include "core/error.h"

#include <cstring>

namespace qv {

IoError os_error(int code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return IoError{code, std::string(message) + " (os error " + std::to_string(code) + ")"};
}

IoError last_os_error() { return os_error(errno); }

IoError custom_error(int code, std::string text) { return IoError{code, std::move(text)}; }

IoError cancelled_error() { return custom_error(EINTR, "operation cancelled by user"); }

IoError not_regular_file_error() { return custom_error(EINVAL, "not a regular file"); }

}  // namespace qv
