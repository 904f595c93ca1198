#pragma once
// Showing one file selected in the file manager.
#include <filesystem>

#include "platform/op_result.h"

namespace qv {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the folder that holds `file` with the file selected. Never opens the file itself.
    virtual OpResult reveal_file(const std::filesystem::path& file) = 0;
};

}  // namespace qv
