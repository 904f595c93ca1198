#pragma once
// Handing places in the game folder to the file manager: reveal a finding,
// open the folder, open the ignore file.
#include <QString>

#include <expected>
#include <iostream>
#include <string>

#include "core/scan.h"
#include "platform/file_manager.h"
#include "platform/opener.h"
#include "ui/app_window.h"

namespace qv {

struct RevealTarget {
    enum Kind { SelectItem, OpenFolder };
    Kind kind = OpenFolder;
    QString path;  // canonical
    bool operator==(const RevealTarget&) const = default;
};

// What revealing `finding` (relative, "/" separators) in `folder` shows: the
// item itself selected, or the nearest existing folder. A finding that is
// absolute or has a ".." component would leave the game folder, and so would
// one that resolves through a link to a place outside it: the folder itself
// is shown instead. The error is the system's text when the path cannot be resolved.
std::expected<RevealTarget, std::string> plan_reveal(const QString& folder, const QString& finding);

// `name` joined onto `folder`, with a "/" between them unless `folder` ends in one.
QString join_path(const QString& folder, const QString& name);

// Handler of `reveal_finding`.
void on_reveal_finding(AppWindow& window, Opener& opener, FileManager& file_manager, const QString& finding);

// Handler of `open_folder`: whether the text names a folder is left to the desktop.
void on_open_folder(AppWindow& window, Opener& opener, std::ostream& diagnostics = std::cerr);

// Handler of `open_ignore_file`: opens it with the program the user associates with it.
void on_open_ignore_file(AppWindow& window, Opener& opener);

}  // namespace qv
