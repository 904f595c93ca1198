#include "core/error.h"

#include "os/os.h"

namespace qv {

// OS codes are never negative (errno values, Win32 error codes).
int cancelled_code() { return -1; }

ErrorKind error_kind(int code) { return code == cancelled_code() ? ErrorKind::Cancelled : os::os_error_kind(code); }

IoError custom_error(int code, std::string text) { return IoError{code, std::move(text)}; }

IoError cancelled_error() { return custom_error(cancelled_code(), "operation cancelled by user"); }

IoError not_regular_file_error() { return custom_error(invalid_argument_code(), "not a regular file"); }

}  // namespace qv
