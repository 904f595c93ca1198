#pragma once
// Helpers shared by the Win32 backends of the core.
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>

#include "core/native_text.h"  // api_path

namespace qv::os::win32 {

// The plain form of a verbatim ("\\?\") path when it names the same file,
// shorter than MAX_PATH and no component that the plain form would change
// (a device name, a trailing dot or space, "." or ".."); else the path unchanged.
std::wstring drop_verbatim_prefix(const std::wstring& path);

// Closes a handle from CreateFileW when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&&) = delete;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Links and junctions: the reparse points that stand for another name.
inline bool is_name_surrogate(DWORD reparse_tag) { return (reparse_tag & 0x20000000u) != 0; }

}  // namespace qv::os::win32
