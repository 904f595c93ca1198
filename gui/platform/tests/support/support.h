#pragma once
// Fixtures shared by the platform and service tests.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// Local test servers must be reached directly: no proxy from the environment applies.
void clear_proxy_environment();

// A temporary folder that removes itself.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `content` to path()/relative, creating parent folders; returns the full path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// Sets (or, given nothing, unsets) an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A folder put first on PATH, holding scripts that append their arguments
// (one per line, then a line "--") to a log file instead of doing anything.
class RecordingTools {
public:
    explicit RecordingTools(const std::vector<std::string>& names);
    // Each started tool's arguments, waiting (up to a generous limit) until `count` calls are logged.
    std::vector<std::vector<std::string>> calls(std::size_t count) const;
    std::vector<std::vector<std::string>> calls_now() const;

private:
    TempFolder folder_;
    std::filesystem::path log_;
    ScopedEnv path_;
};

}  // namespace qv::test
