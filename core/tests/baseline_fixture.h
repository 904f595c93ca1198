#pragma once
// A baseline of the given record paths and sizes, every digest the same: for
// tests that compare sizes only.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/manifest.h"

namespace qv::test {

inline Manifest baseline(const std::vector<std::pair<std::string, std::uint64_t>>& records) {
    Manifest m;
    for (const auto& [path, size] : records) m.files.push_back({path, size, FileHash::full(0x1234)});
    m.file_count = m.files.size();
    return m;
}

}  // namespace qv::test
