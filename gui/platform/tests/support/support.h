#pragma once
// Fixtures shared by the platform and service tests.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/support.h"  // TempDir, ScopedEnv

namespace qv::test {

// Local test servers must be reached directly: no proxy from the environment applies.
void clear_proxy_environment();

// A temporary folder that removes itself.
using TempFolder = TempDir;

std::string read_file(const std::filesystem::path& path);

#ifndef _WIN32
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
#endif

}  // namespace qv::test
