#pragma once
// Paths as UTF-8 text and back, the same on every platform (a path's narrow
// string() is not UTF-8 everywhere). Bytes that are no UTF-8 pass through
// unchanged where paths are bytes.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

inline std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace qv
