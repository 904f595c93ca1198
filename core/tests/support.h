#pragma once
// Small fixtures shared by the core tests: a temporary folder that removes itself.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/hasher.h"
#include "core/stop.h"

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

// Sets (or, given nothing, unsets) an environment variable for the life of the
// object, then restores it. Names and values are UTF-8; on Windows they are set
// wide, where the program reads them.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The same without restoring: for a fixture's SetUp and TearDown.
void set_env(const char* name, const std::optional<std::string>& value);
std::optional<std::string> get_env(const char* name);

// A file of `size` bytes that holds no data blocks.
bool make_sparse_file(const std::filesystem::path& path, std::uint64_t size);

enum class LinkTo { File, Directory };
// A symbolic link at `link` naming `target`; false when this system made none
// (Wine reports success and creates nothing).
bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link, LinkTo kind);
inline constexpr const char* NO_LINKS_HERE = "this system cannot make symbolic links (Wine cannot); runs on Linux and Windows";

// The record path `record` ("/"-separated UTF-8) below `folder`, joined as a run joins it.
std::filesystem::path in_folder(const std::filesystem::path& folder, std::string_view record);

// hash_file_entry and verify_file_entry for the file at the record path
// `record` ("/"-separated UTF-8) below `folder`, held from now on as a run
// holds it: a test names its files by text.
IoResult<FileHash> hash_entry(const std::filesystem::path& folder, std::string_view record, std::uint64_t size,
                              bool fast, StopToken stop = {});
IoResult<bool> verify_entry(const std::filesystem::path& folder, std::string_view record, const FileHash& stored,
                            std::uint64_t size, StopToken stop = {});

// A missing file's OS error text as the program shows it: "No such file or
// directory (os error 2)" on POSIX; on Windows the system's own message for
// ERROR_FILE_NOT_FOUND, whose wording differs between Windows and Wine.
std::string not_found_text();

// Deterministic non-trivial bytes (xorshift) so that every offset of a file differs.
std::vector<std::uint8_t> pattern_bytes(std::size_t size, std::uint64_t seed = 1);

// How long a stress loop goes on past its floor. On a busy two-core machine a
// round that starts threads or waits for the scheduler takes tens of
// milliseconds, under Wine up to more than half a second: thousands of rounds
// would run for minutes there, while a quiet machine runs its whole count
// within this.
inline constexpr std::chrono::seconds STRESS_BUDGET{3};

// The rounds of a stress loop: every round below `floor`, then more while
// fewer than `count` have run and `budget` has not passed since construction.
// The floor is what shows the fault the loop guards against on a busy machine;
// each loop says how it chose its own.
//     const test::StressRounds rounds(1000, 200);
//     for (int round = 0; rounds.more(round); ++round) ...
class StressRounds {
public:
    StressRounds(int count, int floor, std::chrono::steady_clock::duration budget = STRESS_BUDGET);
    // Whether round `round`, counted from 0, is to run. Only reads the clock:
    // any thread may ask.
    bool more(int round) const;

private:
    int count_;
    int floor_;
    std::chrono::steady_clock::time_point end_;
};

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

// Wine takes paths of any length in the plain form; Windows without long-path
// support refuses one of MAX_PATH or more unless it has the "\\?\" prefix.
// While this lives, the wide file calls this program imports (CreateFileW,
// DeleteFileW, MoveFileExW, FindFirstFileExW) keep Windows' limit, so a path
// left in the plain form fails here as it would there.
class WindowsPathLimit {
public:
    WindowsPathLimit();
    ~WindowsPathLimit();
    WindowsPathLimit(const WindowsPathLimit&) = delete;
    WindowsPathLimit& operator=(const WindowsPathLimit&) = delete;
    // Whether the program imports all four.
    bool active() const { return active_; }

private:
    bool active_ = false;
};
#endif

}  // namespace qv::test
