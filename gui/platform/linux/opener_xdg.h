#pragma once
#include "platform/opener.h"

namespace qv {

// Runs `xdg-open` found on PATH at each call, with the target as its one argument.
class XdgOpener final : public Opener {
public:
    OpResult open_url(const std::string& url) override;
    OpResult open_path(const std::filesystem::path& path) override;
};

}  // namespace qv
