#pragma once
// Errors are values: an OS error carries its OS code (errno on POSIX, the Win32
// error code on Windows) and the display text "{message} (os error {code})";
// some callers replace the text with their own context but keep the code, so the
// kind (not found, cancelled, ...) stays visible.
#include <cerrno>
#include <exception>
#include <expected>
#include <string>
#include <system_error>

namespace qv {

// What an error means, the same on every platform. Each OS backend sorts its
// own codes into these, so that callers read the kind, never a raw code.
enum class ErrorKind {
    Other,
    NotFound,          // no such file or folder on the way
    PermissionDenied,  // the system refused the access
    ReadOnly,          // the file system or medium cannot be written
    NotRegularFile,    // what the regular-file read rule refuses: a link at the path, a FIFO, a device
    TooLarge,          // over a size limit
    Cancelled,         // the run's user cancelled it
};

// The kind of the platform's `code`; 0 (no OS error) is Other, cancelled_code()
// Cancelled, the code of not_regular_file_error() NotRegularFile.
ErrorKind error_kind(int code);

// The platform's codes for the error kinds the program raises itself.
int not_found_code();
int is_directory_code();
int already_exists_code();
int too_large_code();
int out_of_memory_code();
// The code of cancelled_error(): the run's own marker, which no OS code
// equals, so that no failed system call can read as a cancel.
int cancelled_code();

struct IoError {
    int code = 0;          // OS code; 0 when the error did not come from the OS
    std::string message;   // the full display text

    const std::string& text() const { return message; }
    ErrorKind kind() const { return error_kind(code); }
    bool not_found() const { return kind() == ErrorKind::NotFound; }
    // Only cancelled_error() (and a text made around its code) has this kind.
    bool cancelled() const { return kind() == ErrorKind::Cancelled; }
};

// The system's message for `code` followed by " (os error {code})".
IoError os_error(int code);
// The calling thread's last OS error (errno, or GetLastError on Windows), read at the call.
IoError last_os_error();
// An error the C++ library reported. On Windows it gives some by their C
// run-time errno (std::filesystem, std::thread), which is no Windows code:
// those become the Windows error of the same meaning, so that text and kind
// are the system's own, as os_error gives them.
IoError error_from(const std::error_code& code);
// An error of the OS kind `code` whose display text is `text` as given.
IoError custom_error(int code, std::string text);
// The error that ends a run its user cancelled: kind cancelled_code().
IoError cancelled_error();
// A path that names a FIFO, device, socket or link where a regular file must be:
// kind NotRegularFile, with a code of its own that no OS code equals.
IoError not_regular_file_error();
// What a run ends with when `exception` reached the top of one of its threads:
// the OS error out_of_memory_code() for std::bad_alloc, else the exception's text.
IoError exception_error(const std::exception_ptr& exception);

template <class T>
using IoResult = std::expected<T, IoError>;

}  // namespace qv
