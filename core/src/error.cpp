#include "core/error.h"

#include <new>

#include "os/os.h"

namespace qv {

namespace {
// The program's own marker of a refused read: no OS code says "not a regular file".
constexpr int NOT_REGULAR_FILE_CODE = -2;
}  // namespace

// OS codes are never negative (errno values, Win32 error codes).
int cancelled_code() { return -1; }

ErrorKind error_kind(int code) {
    if (code == cancelled_code()) return ErrorKind::Cancelled;
    if (code == NOT_REGULAR_FILE_CODE) return ErrorKind::NotRegularFile;
    return os::os_error_kind(code);
}

IoError custom_error(int code, std::string text) { return IoError{code, std::move(text)}; }

IoError cancelled_error() { return custom_error(cancelled_code(), "operation cancelled by user"); }

IoError not_regular_file_error() { return custom_error(NOT_REGULAR_FILE_CODE, "not a regular file"); }

IoError exception_error(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        return os_error(out_of_memory_code());
    } catch (const std::exception& e) {
        return custom_error(0, e.what());
    } catch (...) {
        return custom_error(0, "unknown exception");
    }
}

}  // namespace qv
