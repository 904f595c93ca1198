#pragma once
// Text at the boundary with the OS: UTF-8 inside the program, the path's own
// code units outside (bytes on POSIX, UTF-16 on Windows).
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::os {

using NativeString = std::filesystem::path::string_type;

// UTF-8 text as a native string; on Windows each ill-formed part becomes U+FFFD.
// On POSIX the bytes unchanged.
NativeString from_utf8(std::string_view text);
// A native string as UTF-8 where it is valid; on Windows an unpaired surrogate
// becomes U+FFFD. On POSIX the bytes unchanged (invalid bytes stay for the caller).
std::string to_utf8_lossy(const NativeString& native);

#ifdef _WIN32
namespace win32 {
// A path as handed to the wide Win32 file calls: unchanged while it is short
// enough for them, else absolute, with "\" separators and the "\\?\" (or
// "\\?\UNC\") prefix that lifts the length limit.
std::wstring api_path(const std::filesystem::path& path);
}  // namespace win32
#endif

}  // namespace qv::os
