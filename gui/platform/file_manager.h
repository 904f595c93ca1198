#pragma once
// Showing one file selected in the file manager.
#include <QString>

#include <memory>

#include "platform/op_result.h"

namespace qv {

class Opener;

class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the folder that holds `file` with the file selected. Never opens the file itself.
    virtual OpResult reveal_file(const QString& file) = 0;
};

// org.freedesktop.FileManager1.ShowItems on the session bus; without a bus or
// a file manager that answers, opens the containing folder through `fallback`.
class FreedesktopFileManager final : public FileManager {
public:
    explicit FreedesktopFileManager(std::shared_ptr<Opener> fallback) : fallback_(std::move(fallback)) {}
    OpResult reveal_file(const QString& file) override;

private:
    std::shared_ptr<Opener> fallback_;
};

}  // namespace qv
