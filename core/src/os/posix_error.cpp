#include <cstring>

#include "core/error.h"
#include "os/os.h"

namespace qv {

ErrorKind os::os_error_kind(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return ErrorKind::PermissionDenied;
        case EROFS:
            return ErrorKind::ReadOnly;
        case ELOOP:  // O_NOFOLLOW's answer for a link at the path
            return ErrorKind::NotRegularFile;
        case EFBIG:
            return ErrorKind::TooLarge;
        default:
            return ErrorKind::Other;
    }
}

int not_found_code() { return ENOENT; }
int is_directory_code() { return EISDIR; }
int already_exists_code() { return EEXIST; }
int too_large_code() { return EFBIG; }
int out_of_memory_code() { return ENOMEM; }

IoError os_error(int code) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return IoError{code, std::string(message) + " (os error " + std::to_string(code) + ")"};
}

IoError last_os_error() { return os_error(errno); }

// Both the generic and the system category carry errno here.
IoError error_from(const std::error_code& code) { return os_error(code.value()); }

}  // namespace qv
