// The ignore-file loader on arbitrary file content, read from a real file as
// the program reads it: it must never crash or hang, and every user pattern it
// keeps must be one trimmed line of the file within the length cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/scan.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-ignore-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(folder() / qv::IGNORE_FILE_NAME, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const qv::IgnoreMatcher matcher = qv::load_ignore_file(folder());
    if (matcher.patterns.size() < qv::DEFAULT_IGNORE_PATTERNS.size()) std::abort();
    for (std::size_t i = qv::DEFAULT_IGNORE_PATTERNS.size(); i < matcher.patterns.size(); ++i) {
        const std::string& pattern = matcher.patterns[i];
        if (pattern.empty() || pattern.size() > qv::IGNORE_PATTERN_MAX_BYTES || pattern.front() == '#' ||
            pattern.find('\n') != std::string::npos || pattern.find('\\') != std::string::npos) {
            std::abort();
        }
    }
    (void)qv::is_ignored(matcher, "a/b.log");
    return 0;
}
