#pragma once
// Errors are values: an OS error carries its errno and the display text
// "{message} (os error {code})"; some callers replace the text with their own
// context but keep the code, so the kind (not found, interrupted, ...) stays visible.
#include <cerrno>
#include <expected>
#include <string>

namespace qv {

struct IoError {
    int code = 0;          // errno value; 0 when the error did not come from the OS
    std::string message;   // the full display text

    const std::string& text() const { return message; }
    bool not_found() const { return code == ENOENT || code == ENOTDIR; }
    // Only a cancelled run ends with this kind: reads retry on EINTR themselves.
    bool cancelled() const { return code == EINTR; }
};

// The system's message for `code` followed by " (os error {code})".
IoError os_error(int code);
// os_error(errno), read at the call.
IoError last_os_error();
// An error of the OS kind `code` whose display text is `text` as given.
IoError custom_error(int code, std::string text);
// The error that ends a run its user cancelled: kind interrupted.
IoError cancelled_error();
// A path that names a FIFO, device, socket or link where a regular file must be.
IoError not_regular_file_error();

template <class T>
using IoResult = std::expected<T, IoError>;

}  // namespace qv
