#pragma once
// Small fixtures shared by the core tests: a temporary folder that removes itself.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/hasher.h"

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

enum class LinkTo { File, Directory };
// A symbolic link at `link` naming `target`; false when this system made none
// (Wine reports success and creates nothing).
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, LinkTo kind);
inline constexpr const char* NO_LINKS_HERE = "this system cannot make symbolic links (Wine cannot); runs on Linux and Windows";

// hash_file_entry and verify_file_entry for the file at the record path
// `record` ("/"-separated UTF-8) below `folder`, held from now on as a run
// holds it: a test names its files by text.
IoResult<FileHash> hash_entry(const std::filesystem::path& folder, std::string_view record, std::uint64_t size,
                              bool fast, std::stop_token stop = {});
IoResult<bool> verify_entry(const std::filesystem::path& folder, std::string_view record, const FileHash& stored,
                            std::uint64_t size, std::stop_token stop = {});

// Deterministic non-trivial bytes (xorshift) so that every offset of a file differs.
std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint64_t seed = 1);

// Bytes this process has read so far: procfs's count of read() on Linux; on
// Windows the bytes ReadFile gave this program's own code since the first call
// (the system's GetProcessIoCounters counts nothing under Wine). Empty where
// there is no such counter.
std::optional<std::uint64_t> bytes_read_so_far();

#ifdef _WIN32
// Puts `replacement` in this program's import slot of the system function
// `name` and returns what was there, or null when the program does not import
// it: a test's view of, or limit on, the calls the code under test makes.
void* replace_import(const char* name, void* replacement);
#endif

}  // namespace qv::test
