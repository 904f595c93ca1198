/*
 * Turns Windows error codes into the core's error kinds and into IoError values with readable
 * messages. Errors from the standard library are first mapped to the nearest Windows code, so that
 * every message comes from the system's own text.
 */
#include <windows.h>

#include <string>

#include "core/error.h"
#include "os/os.h"

namespace qv {

// Groups several system codes into one kind. For example, a missing network share
// (ERROR_BAD_NET_NAME) counts as NotFound, just like a missing file. Any code not listed becomes
// Other.
ErrorKind os::os_error_kind(int code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return ErrorKind::PermissionDenied;
        case ERROR_WRITE_PROTECT:
            return ErrorKind::ReadOnly;
        case ERROR_FILE_TOO_LARGE:
            return ErrorKind::TooLarge;
        default:
            return ErrorKind::Other;
    }
}

int not_found_code() { return ERROR_FILE_NOT_FOUND; }
// What CreateFileW itself reports for a directory opened as a file.
int is_directory_code() { return ERROR_ACCESS_DENIED; }
int already_exists_code() { return ERROR_ALREADY_EXISTS; }
int too_large_code() { return ERROR_FILE_TOO_LARGE; }
int out_of_memory_code() { return ERROR_NOT_ENOUGH_MEMORY; }

// FormatMessageW returns the text length without its terminator, so that length is used to build
// the wide string. A length of 0 means the system has no text for the code.
IoError os_error(int code) {
    wchar_t buffer[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                       buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
    std::string message =
        length == 0 ? "Unknown error " + std::to_string(code) : os::to_utf8_lossy(std::wstring(buffer, length));
    // The system's texts end with a line break.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    // For code 5 the result has the form "<system text> (os error 5)", so the raw number stays
    // visible after the text.
    return IoError{code, message + " (os error " + std::to_string(code) + ")"};
}

IoError last_os_error() { return os_error(static_cast<int>(GetLastError())); }

IoError error_from(const std::error_code& code) {
    // A code from any category other than generic is taken to be a Windows code already.
    if (code.category() != std::generic_category()) return os_error(code.value());
    switch (code.value()) {
        case ENOENT: return os_error(ERROR_FILE_NOT_FOUND);
        case ENOTDIR: return os_error(ERROR_PATH_NOT_FOUND);  // a file on the way, as CreateDirectoryW says it
        case EACCES:
        case EPERM: return os_error(ERROR_ACCESS_DENIED);
        case EEXIST: return os_error(ERROR_ALREADY_EXISTS);
        case ENOSPC: return os_error(ERROR_DISK_FULL);
        case EROFS: return os_error(ERROR_WRITE_PROTECT);
        case ENAMETOOLONG: return os_error(ERROR_FILENAME_EXCED_RANGE);
        case ENOMEM: return os_error(ERROR_NOT_ENOUGH_MEMORY);
        case EAGAIN: return os_error(ERROR_TOO_MANY_TCBS);  // how std::thread reports a refused thread
        // An errno value with no counterpart here keeps the library's message and gets code 0.
        default: return custom_error(0, code.message());
    }
}

}  // namespace qv
