#pragma once
// Small fixtures shared by the core tests: a temporary folder that removes itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to path()/relative, creating parent folders.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;
    std::filesystem::path write(std::string_view relative, const std::vector<std::uint8_t>& content) const;

private:
    std::filesystem::path path_;
};

// Deterministic non-trivial bytes (xorshift) so that every offset of a file differs.
std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint64_t seed = 1);

}  // namespace qv::test
