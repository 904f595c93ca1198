#pragma once
// Handing a web address, a folder or a file to the desktop.
#include <filesystem>
#include <string>

#include "platform/op_result.h"

namespace qv {

class Opener {
public:
    virtual ~Opener() = default;
    // Opens a web address (UTF-8) in the user's browser.
    virtual OpResult open_url(const std::string& url) = 0;
    // Opens a folder in the file manager, or a file with the program the user
    // associates with it. A relative path is taken from the current folder.
    virtual OpResult open_path(const std::filesystem::path& path) = 0;
};

}  // namespace qv
