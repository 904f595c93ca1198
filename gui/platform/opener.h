#pragma once
// Handing a web address, a folder or a file to the desktop.
#include <QString>

#include "platform/op_result.h"

namespace qv {

class Opener {
public:
    virtual ~Opener() = default;
    // Opens a web address in the user's browser.
    virtual OpResult open_url(const QString& url) = 0;
    // Opens a folder in the file manager, or a file with the program the user
    // associates with it. A relative path is taken from the current folder.
    virtual OpResult open_path(const QString& path) = 0;
};

// Runs `xdg-open` found on PATH at each call, with the target as its one argument.
class XdgOpener final : public Opener {
public:
    OpResult open_url(const QString& url) override;
    OpResult open_path(const QString& path) override;
};

}  // namespace qv
