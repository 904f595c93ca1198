#pragma once
#include <memory>

#include "platform/file_manager.h"
#include "platform/opener.h"

namespace qv {

// org.freedesktop.FileManager1.ShowItems on the session bus; without a bus or
// a file manager that answers, opens the containing folder through `fallback`.
class FreedesktopFileManager final : public FileManager {
public:
    explicit FreedesktopFileManager(std::shared_ptr<Opener> fallback) : fallback_(std::move(fallback)) {}
    OpResult reveal_file(const std::filesystem::path& file) override;

private:
    std::shared_ptr<Opener> fallback_;
};

}  // namespace qv
